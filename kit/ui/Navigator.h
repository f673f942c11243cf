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

    // Shows `dialog` modal over the window and takes it over; it is freed
    // once it has closed. Returns at once.
    DialogRef openDialog(QDialog* dialog);
    bool closeTopDialog();
    int openDialogCount() const { return static_cast<int>(m_dialogs.size()); }

signals:
    void stackChanged(const QStringList& names);

private:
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
    std::vector<DialogRef> m_dialogs; // oldest first
};

} // namespace kit::ui
