// Walks an installer or uninstaller through its pages, pressing Next, and prints every page's
// texts.
#include <windows.h>

#include <commctrl.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A page is read once Next is enabled and its texts stay the same this long.
constexpr DWORD kSettleMs = 300;
constexpr DWORD kPageTimeoutMs = 120000;
// The uninstaller's first window comes from a copy of itself, started as the original ends;
// once a page was seen, the last window's closing ends the walk.
constexpr DWORD kFirstWindowMs = 15000;
constexpr DWORD kQuietMs = 1000;
// A message box's text sits in a static control with this identifier.
constexpr int kMessageTextId = 0xFFFF;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// One line per text: control breaks would split what a teacher reads as one.
std::wstring OneLine(std::wstring text) {
  for (wchar_t& c : text) {
    if (c == L'\r' || c == L'\n' || c == L'\t') c = L' ';
  }
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// WM_GETTEXT is carried across processes; GetWindowText would not read another's controls.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    return {};
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(copied);
  return text;
}

// A list view's items live in its own process: the request and its answer go through memory
// allocated there.
std::vector<std::wstring> ListViewItems(HWND list) {
  std::vector<std::wstring> items;
  DWORD processId = 0;
  GetWindowThreadProcessId(list, &processId);
  HANDLE process =
      OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (process == nullptr) {
    items.push_back(L"<the list could not be read>");
    return items;
  }
  constexpr int kChars = 2048;
  const SIZE_T bytes = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
  auto* remote = static_cast<char*>(
      VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  const auto count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
  for (LRESULT i = 0; remote != nullptr && i < count; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.pszText = reinterpret_cast<LPWSTR>(remote + sizeof(LVITEMW));
    item.cchTextMax = kChars;
    std::vector<wchar_t> text(kChars + 1, L'\0');
    DWORD_PTR length = 0;
    if (WriteProcessMemory(process, remote, &item, sizeof item, nullptr) &&
        SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(i),
                            reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 2000, &length) &&
        ReadProcessMemory(process, remote + sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t),
                          nullptr)) {
      items.emplace_back(text.data());
    } else {
      items.push_back(L"<an item could not be read>");
    }
  }
  if (remote != nullptr) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  return items;
}

std::vector<std::wstring> ListBoxItems(HWND list, UINT countMessage, UINT lengthMessage,
                                       UINT textMessage) {
  std::vector<std::wstring> items;
  const auto count = SendMessageW(list, countMessage, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const auto length = SendMessageW(list, lengthMessage, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    items.emplace_back(text.c_str());
  }
  return items;
}

struct Texts {
  std::vector<std::wstring> lines;  // "class<TAB>text"
  bool message = false;             // a message box rather than a wizard page
  HWND firstButton = nullptr;
};

void Add(Texts& texts, const std::wstring& kind, const std::wstring& text) {
  if (!text.empty()) texts.lines.push_back(kind + L"\t" + OneLine(text));
}

BOOL CALLBACK VisitControl(HWND control, LPARAM parameter) {
  auto& texts = *reinterpret_cast<Texts*>(parameter);
  const std::wstring name = ClassOf(control);
  // The install log is read even while its "details" are folded away: one click shows it.
  if (_wcsicmp(name.c_str(), WC_LISTVIEWW) == 0) {
    for (const auto& item : ListViewItems(control)) Add(texts, name, item);
    return TRUE;
  }
  if (!IsWindowVisible(control)) return TRUE;
  if (GetDlgCtrlID(control) == kMessageTextId) texts.message = true;
  if (_wcsicmp(name.c_str(), L"Button") == 0 && texts.firstButton == nullptr) {
    const auto style = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    if (style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON) texts.firstButton = control;
  }
  if (_wcsicmp(name.c_str(), L"ListBox") == 0) {
    for (const auto& item : ListBoxItems(control, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT)) {
      Add(texts, name, item);
    }
  } else if (_wcsicmp(name.c_str(), L"ComboBox") == 0) {
    for (const auto& item : ListBoxItems(control, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT)) {
      Add(texts, name, item);
    }
  }
  Add(texts, name, TextOf(control));
  return TRUE;
}

Texts Read(HWND window) {
  Texts texts;
  Add(texts, L"title", TextOf(window));
  EnumChildWindows(window, VisitControl, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

BOOL CALLBACK VisitTop(HWND window, LPARAM parameter) {
  if (IsWindowVisible(window) && ClassOf(window) == L"#32770") {
    *reinterpret_cast<HWND*>(parameter) = window;
    return FALSE;
  }
  return TRUE;
}

// Any process's dialog counts: the uninstaller runs on as a copy of itself.
HWND FindDialog() {
  HWND found = nullptr;
  EnumWindows(VisitTop, reinterpret_cast<LPARAM>(&found));
  return found;
}

// Saves what the screen shows of the window as a 24-bit BMP.
void SaveShot(HWND window, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  info.biSizeImage = stride * static_cast<DWORD>(height);
  std::vector<char> pixels(info.biSizeImage);
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + info.biSizeImage;
  if (FILE* out = _wfopen(path.c_str(), L"wb")) {
    std::fwrite(&file, sizeof file, 1, out);
    std::fwrite(&info, sizeof info, 1, out);
    std::fwrite(pixels.data(), 1, pixels.size(), out);
    std::fclose(out);
  }
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::wstring Quoted(const wchar_t* argument) { return L"\"" + std::wstring(argument) + L"\""; }

}  // namespace

// Usage: installer_pages [--shots PREFIX] PROGRAM [ARGUMENTS...]
// Prints "page N<TAB>class<TAB>text" (or "message N...") for each text of each page, in UTF-8,
// then "exit CODE" of PROGRAM. Exit status 0 when the last window closed, 1 when a page did not
// go on or no window came.
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  int first = 1;
  std::wstring shots;
  if (argc > 2 && std::wstring(argv[1]) == L"--shots") {
    shots = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fwprintf(stderr, L"usage: installer_pages [--shots PREFIX] program [arguments...]\n");
    return 2;
  }
  std::wstring command = Quoted(argv[first]);
  for (int i = first + 1; i < argc; ++i) command += L" " + std::wstring(argv[i]);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(argv[first], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &started)) {
    std::fwprintf(stderr, L"could not start %ls: error %lu\n", argv[first], GetLastError());
    return 1;
  }
  CloseHandle(started.hThread);

  int pages = 0;
  std::vector<std::wstring> previous;
  DWORD waitingSince = GetTickCount();
  DWORD quietSince = GetTickCount();
  bool quiet = false;
  int status = 0;
  for (;;) {
    HWND dialog = FindDialog();
    if (dialog == nullptr) {
      if (!quiet) quietSince = GetTickCount();
      quiet = true;
      const bool running = WaitForSingleObject(started.hProcess, 0) == WAIT_TIMEOUT;
      if (!running && GetTickCount() - quietSince > (pages > 0 ? kQuietMs : kFirstWindowMs)) break;
      if (GetTickCount() - waitingSince > kPageTimeoutMs) {
        std::fwprintf(stderr, L"no window came\n");
        status = 1;
        break;
      }
      Sleep(50);
      continue;
    }
    quiet = false;
    Texts texts = Read(dialog);
    Sleep(kSettleMs);
    if (!IsWindow(dialog)) continue;
    Texts again = Read(dialog);
    HWND next = GetDlgItem(dialog, IDOK);
    const bool ready = again.message ? again.firstButton != nullptr
                                     : next != nullptr && IsWindowEnabled(next) != FALSE;
    if (texts.lines != again.lines || !ready || again.lines == previous) {
      if (GetTickCount() - waitingSince > kPageTimeoutMs) {
        std::fwprintf(stderr, L"page %d did not go on\n", pages);
        status = 1;
        break;
      }
      continue;
    }
    ++pages;
    const std::string label = (again.message ? "message " : "page ") + std::to_string(pages);
    for (const auto& line : again.lines) Print(label + "\t" + Utf8(line));
    if (!shots.empty()) SaveShot(dialog, shots + L"-" + std::to_wstring(pages) + L".bmp");
    previous = again.lines;
    waitingSince = GetTickCount();
    if (again.message) {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(again.firstButton), BN_CLICKED),
                   reinterpret_cast<LPARAM>(again.firstButton));
    } else {
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                   reinterpret_cast<LPARAM>(next));
    }
  }
  WaitForSingleObject(started.hProcess, kPageTimeoutMs);
  DWORD code = 0;
  GetExitCodeProcess(started.hProcess, &code);
  CloseHandle(started.hProcess);
  Print("exit " + std::to_string(code));
  return status;
}
