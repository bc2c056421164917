#pragma once

// The mouse on notification-area icons as the platform reports it: a button's
// message (WM_RBUTTONUP, WM_LBUTTONUP, WM_MBUTTONUP) when it comes up, and
// WM_LBUTTONDBLCLK for a double click. QSystemTrayIcon reports a button as it
// goes down; where the icon is a window of ours (the XEmbed tray of X11) the
// press is held back and the release, seen by an application-wide event
// filter, sends the message. Where the tray host draws the icon itself (a
// StatusNotifierItem host), it decides when to report, and its report is
// passed on at once.

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <functional>
#include <map>

#include "WinTypes.h"

namespace platform::qt {

class TrayButtons : public QObject {
public:
    using Notify = std::function<void(UINT message)>;
    using IconWindowTest = std::function<bool(const QObject*)>;

    // `isIconWindow` tells the windows in which Qt draws tray icons.
    explicit TrayButtons(IconWindowTest isIconWindow = &IsEmbeddedIconWindow);
    ~TrayButtons() override;

    // Reports the buttons of `icon` to `notify` for as long as the icon lives.
    void Watch(QSystemTrayIcon* icon, Notify notify);

    // Qt's own window for an icon in an XEmbed tray.
    static bool IsEmbeddedIconWindow(const QObject* object);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Icon {
        Notify notify;
        QPointer<QObject> window;  // the icon's window, once a press on it was seen
    };

    void Activated(QSystemTrayIcon* icon, QSystemTrayIcon::ActivationReason reason);

    IconWindowTest m_isIconWindow;
    std::map<QSystemTrayIcon*, Icon> m_icons;
    QObject* m_pressedWindow = nullptr;  // set while a press on an icon window is delivered
};

}  // namespace platform::qt
