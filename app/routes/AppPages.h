#pragma once

#include "app/configs/AppContext.h"
#include "kit/ui/Navigator.h"

#include <QList>
#include <QString>

namespace app {

// The route table: each route's name, screen and registration set.
class AppPages {
public:
    static inline const QString kHome = QStringLiteral("/home");
    static inline const QString kSetting = QStringLiteral("/setting");
    static inline const QString kSplash = QStringLiteral("/splash");
    static inline const QString kLogin = QStringLiteral("/login");
    static inline const QString kSync = QStringLiteral("/sync");

    static QList<kit::ui::Page> routes(AppContext& context);
};

} // namespace app
