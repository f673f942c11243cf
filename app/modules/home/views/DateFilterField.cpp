#include "DateFilterField.h"

#include "app/controls/AppStyle.h"
#include "app/controls/CustomText.h"
#include "app/controls/CustomTextformfield.h"
#include "app/modules/home/controllers/HomeController.h"
#include "app/modules/home/views/HomeViewDialogs.h"
#include "app/utils/Dimensions.h"

#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace app {

DateFilterField DateFilterField::build(HomeController& controller, HomeViewDialogs* dialogs,
                                       bool isFromDate) {
    const QString name = isFromDate ? QStringLiteral("From Date") : QStringLiteral("To Date");
    kit::Observable<QString>& text = isFromDate ? controller.fromDateText : controller.toDateText;
    // The field, once made; the picker opens on the day it shows.
    const auto made = std::make_shared<QPointer<CustomTextformfield>>();
    const auto ask = [&controller, dialogs, name, isFromDate, made](std::optional<QDate> typed) {
        if (dialogs) {
            dialogs->nextDateFrom({name, *made ? (*made)->shownDay() : QDate(), typed});
        }
        controller.launch(controller.dateSelector(isFromDate), QStringLiteral("dateSelector"));
    };
    auto* field = new CustomTextformfield(text, [ask] { ask(std::nullopt); });
    *made = field;
    field->setObjectName(isFromDate ? QStringLiteral("fromDateField") : QStringLiteral("toDateField"));
    field->setAccessibleName(name);
    field->setMinimumWidth(qRound(Dimensions::currentWindowSize().width() * 0.12));
    if (dialogs) {
        field->typeDays([ask](const QDate& day) { ask(day); });
    }

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->setAlignment(Qt::AlignTop);
    auto* label = new CustomText(name, {AppStyle::kDarkGrey, Dimensions::font14(), 600});
    label->setBuddy(field);
    auto* fault = new CustomText(QString(), {AppStyle::kRed, Dimensions::font12(), 500});
    fault->setObjectName(field->objectName() + QStringLiteral("Fault"));
    fault->setWordWrap(true); // as wide as the field, never wider
    fault->hide();
    QObject::connect(field, &CustomTextformfield::faultChanged, fault, [fault](const QString& said) {
        fault->setText(said);
        fault->setAccessibleName(said);
        fault->setVisible(!said.isEmpty());
    });
    column->addWidget(label);
    column->addWidget(field);
    column->addWidget(fault);
    return {column, field};
}

} // namespace app
