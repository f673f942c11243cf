#pragma once

#include "kit/Container.h"
#include "kit/RouteStack.h"
#include "kit/ui/Dialog.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <map>
#include <vector>

namespace kit::ui {

// A route as the application declares it: its name, its screen (created when
// the route is entered, after its registrations) and its registration set.
struct Page {
    QString name;
    std::function<QWidget*(Container&)> screen;
    RouteStack::Dependencies dependencies;
};

// Shows the route stack in a stacked widget, one screen per route, the top
// one visible, and keeps the modal dialogs opened over it.
//
// A dialog belongs to the route on top when it is opened: that route leaving
// the stack closes it (as cancelled) before the route's objects are freed.
// While any dialog is open the screens' shortcuts are off, also for keys that
// reach the window before the dialog has been activated. Making a navigator
// installs the keyboard conventions (KeyboardConventions.h) for the
// application.
class Navigator : public QObject {
    Q_OBJECT
public:
    Navigator(Container& container, QStackedWidget* host, QObject* parent = nullptr);
    ~Navigator() override;

    // Adds the page, or replaces the page of that name.
    void addPage(Page page);
    void setPages(const QList<Page>& pages);

    RouteStack& routes() { return m_routes; }
    const RouteStack& routes() const { return m_routes; }
    bool push(const QString& name, std::any arguments = {}) {
        return m_routes.push(name, std::move(arguments));
    }
    void replaceAll(const QString& name, std::any arguments = {}) {
        m_routes.replaceAll(name, std::move(arguments));
    }
    bool back() { return m_routes.back(); }

    QWidget* currentScreen() const;
    QStackedWidget* host() const { return m_host; }

    // Shows `dialog` modal over the window and takes it over; it belongs to
    // the current route and is freed once it has closed. The keyboard goes
    // to its first input (focusFirstInput). Returns at once.
    DialogRef openDialog(QDialog* dialog);
    bool closeTopDialog();
    // Closes every open dialog as cancelled, newest first (the window is
    // closing).
    void closeAllDialogs();
    int openDialogCount() const { return static_cast<int>(m_dialogs.size()); }

signals:
    void stackChanged(const QStringList& names);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnedDialog {
        DialogRef dialog;
        RouteStack::Key route; // 0: opened with no route on the stack
    };

    void closeDialogsOf(RouteStack::Key route);
    void dialogsChanged();
    // Whether `receiver` is a shortcut (or a control with one) of a screen.
    bool isScreenShortcut(QObject* receiver) const;

    void onEntered(RouteStack::Key key, const QString& name);
    void onLeft(RouteStack::Key key);
    void onDiscarding(RouteStack::Key key);
    void rememberFocus();
    void focusCurrentScreen();

    Container& m_container;
    QPointer<QStackedWidget> m_host;
    RouteStack m_routes;
    std::map<QString, std::function<QWidget*(Container&)>> m_screens;
    std::map<RouteStack::Key, QPointer<QWidget>> m_built;
    // The control each screen last had the keyboard on, given back when the
    // screen is shown again.
    std::map<QWidget*, QPointer<QWidget>> m_lastFocus;
    std::vector<OwnedDialog> m_dialogs; // oldest first
    bool m_filtering = false;
};

} // namespace kit::ui
