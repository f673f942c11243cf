#pragma once

#include "kit/Observable.h"

#include <QLineEdit>

namespace app {

// Keeps a field and the controller's text model in step: typing writes the
// model, a change of the model (by the controller) shows in the field. The
// model belongs to the controller and outlives the field.
inline void bindText(QLineEdit* field, kit::Observable<QString>& model) {
    field->setText(model());
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [&model](const QString& text) { model.set(text); });
    model.listen(field, [field](const QString& text) {
        if (field->text() != text) {
            field->setText(text);
        }
    });
}

} // namespace app
