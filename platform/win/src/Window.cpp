// Window handles over Qt widgets, the window functions, message sending and
// posting, and the default window procedure of the control classes.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <cstring>
#include <unordered_map>

#include "Handles.h"
#include "ListControls.h"
#include "QtDesktop.h"
#include "WinBase.h"
#include "WindowHandle.h"

namespace platform::win {
namespace {

// byWidget maps each widget that has a handle to that handle, and live holds every handle not yet
// released, with its serial. Serials are never reused, so a pointer and serial pair tells a live
// handle from a freed one whose address a new handle has taken.
struct Registry {
    std::unordered_map<const QWidget*, HWND__*> byWidget;
    std::unordered_map<const HWND__*, std::uint64_t> live;
    std::uint64_t nextSerial = 1;
};

Registry& Reg() {
    static Registry* r = new Registry;  // lives to the end of the process
    return *r;
}

// Raises and activates a top-level window where the platform stacks windows.
void BringToFront(QWidget* w) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    w->raise();
    w->activateWindow();
}

// A null text becomes empty; both conversions use the local 8-bit encoding.
QString FromLocal(const char* s) {
    return QString::fromLocal8Bit(s ? s : "");
}
std::string ToLocal(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

// Turns F1, close requests and activation of windows with handles into messages.
class HandleEventFilter : public QObject {
public:
    using QObject::QObject;
    // Installed on the application, so it sees events for every object; non-widgets pass through.
    // Returning true consumes the event.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        switch (event->type()) {
            case QEvent::KeyPress: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
                // The nearest handle at or above the widget that got the key receives WM_HELP. The
                // HELPINFO lives on the stack, so a handler must not keep its pointer after
                // returning.
                HWND h = HandleForWidgetOrAncestor(widget);
                if (!h) return false;
                QPoint pos = QCursor::pos();
                HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, h->id, h, 0, {pos.x(), pos.y()}};
                SendMessageA(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
                return true;
            }
            case QEvent::Close: {
                HWND h = HandleFromWidget(widget);
                // Only top-level widgets with handles are intercepted. Qt's close is ignored and
                // becomes WM_CLOSE, which the default procedure turns into DestroyWindow; closes
                // made while a handle is being destroyed take Qt's normal path.
                if (!h || h->destroying || !widget->isWindow()) return false;
                event->ignore();
                SendMessageA(h, WM_CLOSE, 0, 0);
                return true;
            }
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate: {
                HWND h = HandleFromWidget(widget);
                if (!h || !widget->isWindow()) return false;
                WORD state = event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE;
                SendMessageA(h, WM_ACTIVATE, MAKEWPARAM(state, 0), 0);
                // Qt still handles activation itself; the window only hears of it as WM_ACTIVATE
                // with WA_ACTIVE or WA_INACTIVE in the low word.
                return false;
            }
            default:
                return false;
        }
    }
};

void InstallEventFilter() {
    static QPointer<QObject> filter;
    // The QPointer empties when the filter is deleted along with its application, so a later
    // application gets a new one. Handles made before any application exists get the filter on the
    // next CreateWindowHandle.
    if (filter || !qApp) return;
    filter = new HandleEventFilter(qApp);
    qApp->installEventFilter(filter);
}

// Sends WM_NCDESTROY and forgets the handle.
void ReleaseHandle(HWND__* h) {
    Registry& r = Reg();
    // Releasing an already released handle does nothing; destroying is set before WM_NCDESTROY so
    // close events during teardown are not intercepted.
    if (!r.live.count(h)) return;
    h->destroying = true;
    if (h->wndProc) h->wndProc(h, WM_NCDESTROY, 0, 0);
    r.live.erase(h);
    if (h->widget) r.byWidget.erase(h->widget.data());
    // The sweep removes any remaining entry that points to h, which covers the case where
    // h->widget no longer points to the widget. After the delete, h may be held only together with
    // its serial.
    for (auto it = r.byWidget.begin(); it != r.byWidget.end();)
        it = it->second == h ? r.byWidget.erase(it) : std::next(it);
    delete h;
}

// Windows under hWnd (all depths), in pre-order.
void CollectSubtree(QWidget* widget, std::vector<HWND>& out) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (HWND h = HandleFromWidget(w)) out.push_back(h);
        CollectSubtree(w, out);
    }
}

// Only the nearest handles are collected: it stops at a widget that has a handle but looks through
// widgets that have none, so controls inside a plain container still count as children.
void CollectChildren(QWidget* widget, std::vector<HWND>& out) {
    for (QObject* child : widget->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w) continue;
        if (HWND h = HandleFromWidget(w))
            out.push_back(h);
        else
            CollectChildren(w, out);
    }
}

QWidget* Live(HWND h) {
    // Sets ERROR_INVALID_WINDOW_HANDLE for a null or released handle; a live handle whose widget
    // is gone gives null without setting it.
    if (!h || !Reg().live.count(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return h->widget.data();
}

// A window whose size the user cannot change.
bool HasFixedSize(const QWidget* widget) {
    // Child widgets never count, whatever their limits.
    return widget->isWindow() && widget->minimumSize() == widget->maximumSize();
}

}  // namespace

HWND CreateWindowHandle(QWidget* widget, const char* className, int id, DWORD style,
                        DWORD exStyle) {
    if (!widget) return nullptr;
    // One handle per widget: a second call returns the first handle and ignores the new class
    // name, id and styles.
    if (HWND existing = HandleFromWidget(widget)) return existing;
    InstallEventFilter();
    Registry& r = Reg();
    auto* h = new HWND__;
    h->widget = widget;
    h->className = className ? className : "";
    h->id = id;
    h->style = style;
    h->exStyle = exStyle;
    h->serial = r.nextSerial++;
    r.byWidget[widget] = h;
    r.live[h] = h->serial;
    // The captured serial keeps a late destroyed signal from releasing a new handle that reuses
    // this address. Whichever comes first, DestroyWindow or the widget's deletion, releases the
    // handle, and the other finds it gone.
    QObject::connect(widget, &QObject::destroyed, [h, serial = h->serial] {
        auto it = Reg().live.find(h);
        if (it != Reg().live.end() && it->second == serial) ReleaseHandle(h);
    });
    return h;
}

HWND HandleFromWidget(const QWidget* widget) {
    auto it = Reg().byWidget.find(widget);
    return it == Reg().byWidget.end() ? nullptr : it->second;
}

HWND HandleForWidgetOrAncestor(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (HWND h = HandleFromWidget(w)) return h;
    return nullptr;
}

QWidget* WidgetFromHandle(HWND hWnd) {
    // Unlike Live, this never sets the last error.
    return hWnd && Reg().live.count(hWnd) ? hWnd->widget.data() : nullptr;
}

bool IsLiveHandle(HWND hWnd, std::uint64_t serial) {
    auto it = Reg().live.find(hWnd);
    return it != Reg().live.end() && it->second == serial;
}

std::vector<HWND> ChildHandles(HWND hWnd) {
    std::vector<HWND> out;
    if (QWidget* w = WidgetFromHandle(hWnd)) CollectChildren(w, out);
    return out;
}

void SetWindowSize(QWidget* widget, int width, int height) {
    // A fixed-size window gets a new fixed size, so the user still cannot resize it; resize alone
    // would be held to the old limits.
    if (HasFixedSize(widget))
        widget->setFixedSize(width, height);
    else
        widget->resize(width, height);
}

void ApplyTopLevelStyle(QWidget* widget, DWORD style) {
    if (!widget || !widget->isWindow()) return;
    // Without WS_THICKFRAME the window is pinned to its current size; with it, earlier fixed
    // limits are lifted.
    if (!(style & WS_THICKFRAME)) {
        widget->setFixedSize(widget->size());
    } else if (HasFixedSize(widget)) {
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    Qt::WindowFlags flags = widget->windowFlags() & Qt::WindowType_Mask;
    // CustomizeWindowHint limits the frame to the hints set from the styles, so for example a
    // caption without WS_SYSMENU gets no close button.
    flags |= Qt::CustomizeWindowHint;
    if (style & WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
        if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    }
    // Setting window flags can hide and move a top-level window, so it is skipped when nothing
    // changes; otherwise the position is restored and the window shown again if it was visible.
    if (flags == widget->windowFlags()) return;
    bool visible = widget->isVisible();
    QPoint pos = widget->pos();
    widget->setWindowFlags(flags);
    widget->move(pos);
    if (visible) widget->show();
}

void EnsureApplication() {
    platform::qt::EnsureApplication();
}

std::string WindowText(HWND h) {
    QWidget* w = WidgetFromHandle(h);
    if (!w) return {};
    // The first matching type decides which text is used; a widget of none of these types uses its
    // window title, and the result is in the local 8-bit encoding.
    if (auto* e = qobject_cast<QLineEdit*>(w)) return ToLocal(e->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return ToLocal(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return ToLocal(g->title());
    if (auto* l = qobject_cast<QLabel*>(w)) return ToLocal(l->text());
    if (auto* c = qobject_cast<QComboBox*>(w)) return ToLocal(c->currentText());
    return ToLocal(w->windowTitle());
}

void SetText(HWND h, const char* text) {
    QWidget* w = WidgetFromHandle(h);
    if (!w) return;
    QString t = FromLocal(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(t);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(t);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(t);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A non-editable combo box ignores the text.
        if (c->isEditable()) c->setEditText(t);
    } else {
        w->setWindowTitle(t);
    }
}

}  // namespace platform::win

using namespace platform::win;

BOOL IsWindow(HWND hWnd) {
    // A released handle fails because it has left live, even if its address has been reused by a
    // new handle.
    return hWnd && Reg().live.count(hWnd) ? TRUE : FALSE;
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Delivery is synchronous: the handle's procedure when it has one, otherwise the default
    // procedure.
    if (hWnd->wndProc) return hWnd->wndProc(hWnd, msg, wParam, lParam);
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A null handle accepts only WM_QUIT, which becomes PostQuitMessage; anything else returns
    // FALSE.
    if (!hWnd) {
        if (msg == WM_QUIT) PostQuitMessage(static_cast<int>(wParam));
        return msg == WM_QUIT;
    }
    if (!IsWindow(hWnd) || !QCoreApplication::instance()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    std::uint64_t serial = hWnd->serial;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [hWnd, serial, msg, wParam, lParam] {
            // The serial check drops the message when the window was destroyed before delivery,
            // even if its address now belongs to a new handle; TRUE means queued, not delivered.
            if (IsLiveHandle(hWnd, serial)) SendMessageA(hWnd, msg, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    // Queued, so the loop exits only after events already queued are handled; with no application
    // it does nothing.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [nExitCode] { QCoreApplication::exit(nExitCode); }, Qt::QueuedConnection);
}

// Common messages come first, then the combo box and list box procedures; kNotAListMessage means a
// procedure did not handle the message, and anything left unhandled returns 0.
LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    QWidget* w = Live(hWnd);
    if (!w) return 0;
    switch (msg) {
        case WM_SETTEXT:
            SetText(hWnd, reinterpret_cast<const char*>(lParam));
            return TRUE;
        case WM_GETTEXT: {
            auto* out = reinterpret_cast<char*>(lParam);
            if (!out || wParam == 0) return 0;
            std::string s = WindowText(hWnd);
            // wParam is the buffer size including the terminator: "Hello" with wParam 4 gives
            // "Hel" and returns 3.
            std::size_t n = std::min<std::size_t>(s.size(), wParam - 1);
            std::memcpy(out, s.data(), n);
            out[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH:
            return static_cast<LRESULT>(WindowText(hWnd).size());
        case WM_HELP:
            // A child passes help requests on to its parent.
            if (!w->isWindow())
                if (HWND parent = GetParent(hWnd))
                    return SendMessageA(parent, WM_HELP, wParam, lParam);
            // A top-level window ends the help chain and returns 0.
            return 0;
        case WM_CLOSE:
            DestroyWindow(hWnd);
            return 0;
        case BM_GETCHECK:
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                return b->isChecked() ? BST_CHECKED : 0;
            return 0;
        case BM_SETCHECK:
            // Only BST_CHECKED checks the button; any other value unchecks it.
            if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(wParam == BST_CHECKED);
            return 0;
        case EM_SETSEL:
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // Passing wParam through INT_PTR lets -1 come back negative. A start of -1 removes
                // the selection; an end of -1 runs to the end, so start 2 on "abcdef" selects 4
                // characters.
                int start = static_cast<int>(static_cast<INT_PTR>(wParam));
                int end = static_cast<int>(lParam);
                if (start < 0)
                    e->deselect();
                else
                    e->setSelection(start, (end < 0 ? e->text().size() : end) - start);
            }
            return 0;
        case EM_LIMITTEXT:
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(wParam));
            return 0;
        case EM_SETREADONLY:
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setReadOnly(wParam != 0);
            return TRUE;
        default:
            break;
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        LRESULT r = ComboBoxProc(hWnd, combo, msg, wParam, lParam);
        if (r != kNotAListMessage) return r;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        LRESULT r = ListBoxProc(hWnd, list, msg, wParam, lParam);
        if (r != kNotAListMessage) return r;
    }
    return 0;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    QWidget* w = Live(hWnd);
    if (!w) return FALSE;
    // The result is the visibility before the call.
    BOOL wasVisible = w->isVisible() ? TRUE : FALSE;
    switch (nCmdShow) {
        case SW_HIDE:
            w->hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            w->showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            w->showMaximized();
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            // The attribute is set only for this show and cleared right after.
            w->setAttribute(Qt::WA_ShowWithoutActivating, true);
            w->show();
            w->setAttribute(Qt::WA_ShowWithoutActivating, false);
            break;
        default:
            // A minimized top-level window is restored rather than only shown, then raised and
            // activated.
            if (w->isWindow() && w->isMinimized())
                w->showNormal();
            else
                w->show();
            if (w->isWindow()) BringToFront(w);
            break;
    }
    return wasVisible;
}

BOOL IsWindowVisible(HWND hWnd) {
    QWidget* w = Live(hWnd);
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    QWidget* w = Live(hWnd);
    if (!w) return FALSE;
    // Nonzero means the window was disabled before the call.
    BOOL wasDisabled = w->isEnabled() ? FALSE : TRUE;
    w->setEnabled(bEnable != FALSE);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    QWidget* w = Live(hWnd);
    return w && w->isEnabled() ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND hWnd) {
    QWidget* w = Live(hWnd);
    // Fails for a released handle or one already being destroyed, so a re-entrant call from a
    // WM_DESTROY handler does nothing.
    if (!IsWindow(hWnd) || hWnd->destroying) return FALSE;
    std::vector<HWND> all{hWnd};
    if (w) CollectSubtree(w, all);
    std::vector<std::uint64_t> serials;
    for (HWND h : all) serials.push_back(h->serial);
    // WM_DESTROY goes parent first, then descendants in pre-order; each step re-checks the serial,
    // since a handler may destroy other windows.
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!IsLiveHandle(all[i], serials[i])) continue;
        all[i]->destroying = true;
        SendMessageA(all[i], WM_DESTROY, 0, 0);
    }
    // Handles are released in reverse, so descendants get WM_NCDESTROY before their ancestors;
    // when the widget is deleted afterwards, its destroyed signal finds every handle already gone.
    for (std::size_t i = all.size(); i-- > 0;)
        if (IsLiveHandle(all[i], serials[i])) ReleaseHandle(all[i]);
    if (w) {
        w->hide();
        // Deleting a widget while one of its own events is being handled would
        // pull it from under Qt; inside an event loop, let Qt delete it.
        if (QThread::currentThread()->loopLevel() > 0)
            w->deleteLater();
        else
            delete w;
    }
    return TRUE;
}

HWND GetParent(HWND hWnd) {
    QWidget* w = Live(hWnd);
    // Widgets without handles are skipped; a top-level window gives null.
    return w ? HandleForWidgetOrAncestor(w->parentWidget()) : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    // Only the nearest handles below the dialog are searched, and the first with the id wins; not
    // found sets ERROR_INVALID_WINDOW_HANDLE.
    for (HWND h : ChildHandles(hDlg))
        if (h->id == nIDDlgItem) return h;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    return IsWindow(hWnd) ? hWnd->id : 0;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    // Goes through WM_SETTEXT, so a window procedure can intercept it.
    return IsWindow(hWnd) ? static_cast<BOOL>(SendMessageA(hWnd, WM_SETTEXT, 0,
                                                           reinterpret_cast<LPARAM>(lpString)))
                          : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) return 0;
    // The buffer is cleared first, so an invalid handle leaves it empty.
    lpString[0] = '\0';
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    return SetWindowTextA(GetDlgItem(hDlg, nIDDlgItem), lpString);
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    return static_cast<UINT>(GetWindowTextA(GetDlgItem(hDlg, nIDDlgItem), lpString, cchMax));
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    QWidget* w = Live(hWnd);
    if (!w) return 0;
    switch (nIndex) {
        case GWL_STYLE: {
            // The visible and disabled bits come from the widget's current state, not the stored
            // style; isHidden means a child shown under a hidden parent still reports WS_VISIBLE.
            DWORD style = hWnd->style & ~(WS_VISIBLE | WS_DISABLED);
            if (!w->isHidden()) style |= WS_VISIBLE;
            if (!w->isEnabled()) style |= WS_DISABLED;
            return static_cast<LONG>(style);
        }
        case GWL_EXSTYLE:
            return static_cast<LONG>(hWnd->exStyle);
        case GWL_ID:
            return hWnd->id;
        case GWLP_USERDATA:
            return static_cast<LONG>(hWnd->userData);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    QWidget* w = Live(hWnd);
    if (!w) return 0;
    // The earlier value is read before any change and is what the call returns.
    LONG previous = GetWindowLongA(hWnd, nIndex);
    switch (nIndex) {
        case GWL_STYLE: {
            auto style = static_cast<DWORD>(dwNewLong);
            hWnd->style = style;
            if (w->isWindow()) ApplyTopLevelStyle(w, style);
            w->setEnabled(!(style & WS_DISABLED));
            // A new style without WS_VISIBLE hides the window, and one with it shows the window.
            w->setVisible((style & WS_VISIBLE) != 0);
            if (auto* e = qobject_cast<QLineEdit*>(w)) {
                e->setEchoMode(style & ES_PASSWORD ? QLineEdit::Password : QLineEdit::Normal);
                e->setReadOnly(style & ES_READONLY);
            }
            break;
        }
        case GWL_EXSTYLE:
            hWnd->exStyle = static_cast<DWORD>(dwNewLong);
            break;
        case GWL_ID:
            hWnd->id = dwNewLong;
            break;
        case GWLP_USERDATA:
            hWnd->userData = dwNewLong;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
    }
    return previous;
}

BOOL SetForegroundWindow(HWND hWnd) {
    QWidget* w = Live(hWnd);
    if (!w) return FALSE;
    // The top-level window holding the widget is raised only when visible; TRUE is returned either
    // way.
    if (w->isVisible()) BringToFront(w->window());
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    // The earlier focus is returned even when hWnd is not a live handle.
    HWND previous = GetFocus();
    if (QWidget* w = Live(hWnd)) w->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus() {
    return qApp ? HandleForWidgetOrAncestor(QApplication::focusWidget()) : nullptr;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL) {
    QWidget* w = Live(hWnd);
    if (!w) return FALSE;
    w->move(x, y);
    // The last argument is ignored; the size goes through SetWindowSize, so fixed windows stay
    // fixed.
    SetWindowSize(w, nWidth, nHeight);
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT r) {
    QWidget* w = Live(hWnd);
    if (!w || !r) return FALSE;
    // A top-level window reports its frame, decorations included; a child reports its own area in
    // screen coordinates. Right and bottom are left plus width and top plus height.
    QRect g = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *r = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT r) {
    QWidget* w = Live(hWnd);
    if (!w || !r) return FALSE;
    *r = RECT{0, 0, w->width(), w->height()};
    return TRUE;
}

BOOL EndDialog(HWND hDlg, INT_PTR) {
    QWidget* w = Live(hDlg);
    if (!w) return FALSE;
    // The dialog is only hidden; the result is ignored, and the widget and its handle stay alive.
    w->hide();
    return TRUE;
}
