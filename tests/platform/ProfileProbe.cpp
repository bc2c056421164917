// A program that keeps DB_SIZE in its profile the way the manager does: the
// profile "TALVERON32.INI" named beside the executable, used through the
// application object. The profile redirection tests run copies of it from
// folders they make writable or not.
//
//   probe write N   writes DB_SIZE=N in section General
//   probe read      prints DB_SIZE (or -1) and the first recent file

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "afxwin.h"

namespace {

class ProbeApp : public CWinApp {
public:
    ProbeApp() {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
        std::string folder(path, n);
        folder.erase(folder.rfind('/'));
        m_pszProfileName = _tcsdup((folder + "/TALVERON32.INI").c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    ProbeApp app;
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return app.WriteProfileInt("General", "DB_SIZE", std::atoi(argv[2])) ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "read") == 0) {
        std::printf("DB_SIZE=%d\nFile1=%s\n",
                    static_cast<int>(app.GetProfileInt("General", "DB_SIZE", -1)),
                    static_cast<LPCTSTR>(app.GetProfileString("Recent File List", "File1")));
        return 0;
    }
    std::fprintf(stderr, "usage: %s write N | read\n", argv[0]);
    return 2;
}
