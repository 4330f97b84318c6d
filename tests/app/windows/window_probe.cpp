// window_probe.exe: what the running nobelune.exe shows, as another program
// sees it through the window manager's messages (run in the same Wine prefix
// and X display).
//
//   window_probe controls   the form's client size, then one line per control
//                           window: class, left, top, width, height and, for
//                           an edit control, the lines it shows and the lines
//                           of its text
//   window_probe list       the open list of a combo box: the items it shows
//                           at once, the items it holds, an item's height
//
// Exit status 1 when there is no such window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

namespace {

struct Child {
    HWND window;
    std::string name;
};

BOOL CALLBACK AddChild(HWND window, LPARAM children)
{
    char name[64] {};
    GetClassNameA(window, name, sizeof name);
    reinterpret_cast<std::vector<Child>*>(children)->push_back({ window, name });
    return TRUE;
}

int Controls()
{
    HWND form = FindWindowW(L"NobeluneForm", nullptr);
    if (!form)
        return 1;
    RECT client {};
    GetClientRect(form, &client);
    std::printf("form %ld %ld\n", client.right, client.bottom);
    std::vector<Child> children;
    EnumChildWindows(form, AddChild, reinterpret_cast<LPARAM>(&children));
    for (const Child& child : children) {
        // The combo box's own edit field is the combo box's business.
        if (GetParent(child.window) != form)
            continue;
        RECT box {};
        GetWindowRect(child.window, &box);
        MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&box), 2);
        std::printf("%s %ld %ld %ld %ld", child.name.c_str(), box.left, box.top,
            box.right - box.left, box.bottom - box.top);
        if (_stricmp(child.name.c_str(), "Edit") == 0) {
            const LRESULT shown = SendMessageW(child.window, EM_GETLINECOUNT, 0, 0);
            // WM_GETTEXT: GetWindowText does not ask another program's controls.
            const LRESULT length = SendMessageW(child.window, WM_GETTEXTLENGTH, 0, 0);
            std::wstring text(size_t(length) + 1, L'\0');
            text.resize(size_t(SendMessageW(child.window, WM_GETTEXT, WPARAM(text.size()),
                reinterpret_cast<LPARAM>(text.data()))));
            size_t lines = text.empty() ? 0 : 1;
            for (size_t at = text.find(L"\r\n"); at != std::wstring::npos;
                 at = text.find(L"\r\n", at + 2))
                ++lines;
            std::printf(" %ld %zu", long(shown), lines);
        }
        std::printf("\n");
    }
    return 0;
}

int List()
{
    for (HWND list = FindWindowExW(nullptr, nullptr, L"ComboLBox", nullptr); list;
         list = FindWindowExW(nullptr, list, L"ComboLBox", nullptr)) {
        if (!IsWindowVisible(list))
            continue;
        RECT client {};
        GetClientRect(list, &client);
        const LRESULT itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
        const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
        if (itemHeight <= 0)
            return 1;
        std::printf(
            "list %ld %ld %ld\n", long(client.bottom / itemHeight), long(count), long(itemHeight));
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "controls") == 0)
        return Controls();
    if (argc == 2 && std::strcmp(argv[1], "list") == 0)
        return List();
    std::fprintf(stderr, "usage: window_probe controls|list\n");
    return 2;
}
