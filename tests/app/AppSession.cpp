/*
 * Runs the whole program inside the test process and gives helpers to find, click and type into
 * its windows. The constructor registers the resource module a test chooses, and the destructor
 * puts back TarnexResources. Run builds argv, queues the test's work for when the sheet shows,
 * then enters AfxWinMain. Queued work polls on idle turns, and a shared flag stops it once the run
 * is over. The other helpers map CWnd handles to widgets and back.
 */
#include "AppSession.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>

#include "WindowHandle.h"

AppSession::AppSession(const platform::res::ResourceModule& resources) {
    platform::res::RegisterResourceModule(&resources);
}

AppSession::~AppSession() {
    platform::res::RegisterResourceModule(&TarnexResources());
}

namespace {

// Runs `work` once the sheet is up, unless the run it belongs to is over.
void WhenSheetShown(CTARNEXApp& app, std::shared_ptr<bool> pRunning, std::function<void()> work) {
    // The callback captures the flag by shared pointer, so it can see that the run ended, and
    // requeues itself on each idle turn until the sheet exists and is shown.
    platform::testing::WhenIdle([&app, pRunning, work]() {
        if (!*pRunning) return;
        if (app.m_pSheet == nullptr || !IsShown(app.m_pSheet)) {
            WhenSheetShown(app, pRunning, work);
            return;
        }
        work();
    });
}

}  // namespace

int AppSession::Run(std::vector<std::string> args, std::function<void()> duringRun) {
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    // argv[0] is the test executable's path. The pointers into `args` stay valid through
    // AfxWinMain, and argv ends with a null entry.
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Each run gets a new flag, so callbacks left from an earlier run stay stopped.
    m_pRunning = std::make_shared<bool>(true);
    WhenSheetShown(app, m_pRunning, [this, duringRun]() {
        sheetRan = true;
        if (duringRun) duringRun();
        // If the sheet is still modal after the work, clicking Cancel ends it so AfxWinMain can
        // return.
        if (app.m_pSheet != nullptr && app.m_pSheet->ContinueModal())
            Click(app.m_pSheet->GetDlgItem(IDCANCEL));
    });
    int code = AfxWinMain(static_cast<int>(args.size()), argv.data());
    *m_pRunning = false;
    return code;
}

void AppSession::ClickTray(UINT mouseMessage, UINT command) {
    if (command != 0) desktop.AnswerMenu(command);
    desktop.FireTray(IDI_TRAY, mouseMessage);
    Pump();
}

void Pump() {
    // Three passes let events posted while handling earlier ones arrive too.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

CWnd* ShownWindow(const char* pszTitle) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QString::fromLocal8Bit(pszTitle))
            return CWnd::FromHandlePermanent(platform::win::HandleFromWidget(widget));
    }
    return nullptr;
}

namespace {

void WhenWindowShownWithin(const std::string& title, std::function<void(CWnd*)> work,
                           int triesLeft) {
    // Up to 50 further idle turns are tried; after that the work is dropped without running.
    platform::testing::WhenIdle([title, work, triesLeft] {
        if (CWnd* pWnd = ShownWindow(title.c_str())) {
            work(pWnd);
        } else if (triesLeft > 0) {
            WhenWindowShownWithin(title, work, triesLeft - 1);
        }
    });
}

}  // namespace

void WhenWindowShown(const char* pszTitle, std::function<void(CWnd*)> work) {
    WhenWindowShownWithin(pszTitle, std::move(work), 50);
}

void Click(CWnd* pButton) {
    // A handle whose widget is not a button is ignored.
    auto* button = qobject_cast<QAbstractButton*>(platform::win::WidgetFromHandle(pButton->m_hWnd));
    if (button != nullptr) button->click();
}

void PressKey(CWnd* pWnd, int qtKey) {
    QWidget* widget = platform::win::WidgetFromHandle(pWnd->m_hWnd);
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

bool IsShown(CWnd* pWnd) {
    QWidget* widget = pWnd != nullptr ? platform::win::WidgetFromHandle(pWnd->m_hWnd) : nullptr;
    return widget != nullptr && widget->isVisible();
}

std::string ExecutableFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}
