#include "AppPages.h"

#include "app/modules/home/bindings/HomeBinding.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeView.h"
#include "app/modules/placeholder/views/PlaceholderView.h"
#include "app/modules/splash/bindings/SplashBinding.h"
#include "app/modules/splash/controllers/SplashController.h"
#include "app/modules/splash/views/SplashView.h"

namespace app {

QList<kit::ui::Page> AppPages::routes(AppContext& context) {
    AppContext* ctx = &context;
    return {
        {kHome, [](kit::Container& c) { return new HomeView(c.get<HomeController>()); },
         [ctx](kit::Container&) {
             HomeBinding(*ctx).dependencies();
         }},
        {kSplash, [](kit::Container& c) { return new SplashView(c.get<SplashController>()); },
         [ctx](kit::Container&) {
             SplashBinding(*ctx).dependencies();
         }},
        // Stand-in until the sign-in screen arrives.
        {kLogin,
         [](kit::Container&) {
             return new PlaceholderView(QStringLiteral("loginPlaceholderView"),
                                        QStringLiteral("Sign-in screen \u2014 coming soon"));
         },
         {}},
    };
}

} // namespace app
