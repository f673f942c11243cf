#pragma once

class QVBoxLayout;

namespace app {

class CustomTextformfield;
class HomeController;
class HomeViewDialogs;

// One date field of the Attendances filter, "From Date" or "To Date": its
// label, the field and, under it, what is wrong with a day typed into it. A
// day typed whole is the pick at once, as if chosen in the picker; the
// picker is named after the field and opens on the field's day. Without the
// screen's dialogs (`dialogs` null) the field only shows its text.
struct DateFilterField {
    QVBoxLayout* column;
    CustomTextformfield* field;

    static DateFilterField build(HomeController& controller, HomeViewDialogs* dialogs, bool isFromDate);
};

} // namespace app
