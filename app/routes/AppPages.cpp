/*
 * Builds the table that ties a route name to two functions: one creates the route's screen, the
 * other runs the module's binding. The screen functions take their controllers from the container
 * they are handed, while the binding functions ignore that container and work through the
 * application context. Nothing is created while the table is built; that waits until the functions
 * are called.
 */
#include "AppPages.h"

#include "app/modules/home/bindings/HomeBinding.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeView.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/modules/login/bindings/LoginBinding.h"
#include "app/modules/login/controllers/LoginController.h"
#include "app/modules/login/views/LoginView.h"
#include "app/modules/setting/bindings/SettingBinding.h"
#include "app/modules/setting/controllers/SettingController.h"
#include "app/modules/setting/views/SettingView.h"
#include "app/modules/splash/bindings/SplashBinding.h"
#include "app/modules/splash/controllers/SplashController.h"
#include "app/modules/splash/views/SplashView.h"
#include "app/modules/sync/bindings/SyncBinding.h"
#include "app/modules/sync/controllers/SyncController.h"
#include "app/modules/sync/views/SyncView.h"

namespace app {

QList<kit::ui::Page> AppPages::routes(AppContext& context) {
    // The lambdas copy this pointer and outlive the call inside the returned pages, so the context
    // must live at least as long as the table.
    AppContext* ctx = &context;
    return {
        {kHome,
         [](kit::Container& c) { return new HomeView(c.get<HomeController>(), c.find<HomeViewDialogs>()); },
         [ctx](kit::Container&) {
             HomeBinding(*ctx).dependencies();
         }},
        {kSetting, [](kit::Container& c) { return new SettingView(c.get<SettingController>()); },
         [ctx](kit::Container&) {
             SettingBinding(*ctx).dependencies();
         }},
        {kSplash, [](kit::Container& c) { return new SplashView(c.get<SplashController>()); },
         [ctx](kit::Container&) {
             SplashBinding(*ctx).dependencies();
         }},
        {kLogin, [](kit::Container& c) { return new LoginView(c.get<LoginController>()); },
         [ctx](kit::Container&) {
             LoginBinding(*ctx).dependencies();
         }},
        {kSync,
         [ctx](kit::Container& c) {
             // The way back is passed in as a callback, so the view needs no knowledge of the
             // route stack.
             return new SyncView(c.get<SyncController>(), [ctx] { ctx->routes.pop(); });
         },
         [ctx](kit::Container&) {
             SyncBinding(*ctx).dependencies();
         }},
    };
}

} // namespace app
