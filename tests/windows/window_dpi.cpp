// Prints how a running program's visible top-level window is aware of the screen's resolution.
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

struct Search {
  const wchar_t* image;  // the program's file name, e.g. glokson2.exe
  HWND found;
};

bool IsProgram(DWORD processId, const wchar_t* image) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (process == nullptr) return false;
  wchar_t path[MAX_PATH];
  DWORD size = MAX_PATH;
  bool same = false;
  if (QueryFullProcessImageNameW(process, 0, path, &size)) {
    const wchar_t* name = std::wcsrchr(path, L'\\');
    same = _wcsicmp(name != nullptr ? name + 1 : path, image) == 0;
  }
  CloseHandle(process);
  return same;
}

BOOL CALLBACK Visit(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (IsWindowVisible(window) && IsProgram(processId, search->image)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Prints "awareness=A dpi=D": A is 0 (unaware), 1 (system) or 2 (per monitor), D the
// window's dots per inch.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: window_dpi program.exe\n");
    return 2;
  }
  Search search{argv[1], nullptr};
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    std::fwprintf(stderr, L"no visible window of %ls\n", argv[1]);
    return 1;
  }
  const DPI_AWARENESS awareness =
      GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(search.found));
  std::wprintf(L"awareness=%d dpi=%u\n", static_cast<int>(awareness),
               GetDpiForWindow(search.found));
  return 0;
}
