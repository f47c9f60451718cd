// Custom actions of the Windows Installer package: the folders an install into a chosen
// INSTALLDIR makes, remembered, and removed again with the program.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

std::wstring Property(MSIHANDLE install, const wchar_t* name) {
  wchar_t empty[1] = L"";
  DWORD size = 0;
  if (MsiGetPropertyW(install, name, empty, &size) != ERROR_MORE_DATA) return {};
  std::wstring value(size + 1, L'\0');
  size = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install, name, value.data(), &size) != ERROR_SUCCESS) return {};
  value.resize(size);
  return value;
}

// Windows Installer ends folder paths with a backslash; a drive's root keeps its own.
std::wstring Trimmed(std::wstring path) {
  while (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// "" above a drive's root.
std::wstring Parent(const std::wstring& path) {
  const auto cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos || cut < 2 || path.size() <= 3) return {};
  return path.substr(0, cut < 3 ? 3 : cut);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether folder is top or inside it, as Windows compares names (case aside).
bool Within(const std::wstring& folder, const std::wstring& top) {
  if (top.empty() || folder.size() < top.size()) return false;
  if (CompareStringOrdinal(folder.c_str(), static_cast<int>(top.size()), top.c_str(),
                           static_cast<int>(top.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return folder.size() == top.size() || folder[top.size()] == L'\\';
}

}  // namespace

// Immediate, before the files go in: sets CREATEDFOLDER to the outermost folder of INSTALLDIR
// that is not there yet ("" when INSTALLDIR is), unless an earlier version's record set it.
extern "C" __declspec(dllexport) UINT __stdcall RememberCreatedFolder(MSIHANDLE install) {
  if (!Property(install, L"CREATEDFOLDER").empty()) return ERROR_SUCCESS;
  std::wstring folder = Trimmed(Property(install, L"INSTALLDIR"));
  std::wstring created;
  while (!folder.empty() && !Exists(folder)) {
    created = folder;
    folder = Parent(folder);
  }
  MsiSetPropertyW(install, L"CREATEDFOLDER", created.c_str());
  return ERROR_SUCCESS;
}

// Deferred, after the files are gone: CustomActionData is "INSTALLDIR|CREATEDFOLDER"; removes
// INSTALLDIR and its parents while they are empty, up to and including CREATEDFOLDER.
extern "C" __declspec(dllexport) UINT __stdcall RemoveCreatedFolders(MSIHANDLE install) {
  const std::wstring data = Property(install, L"CustomActionData");
  const auto bar = data.find(L'|');
  if (bar == std::wstring::npos) return ERROR_SUCCESS;
  std::wstring folder = Trimmed(data.substr(0, bar));
  const std::wstring top = Trimmed(data.substr(bar + 1));
  if (!Within(folder, top)) return ERROR_SUCCESS;
  for (;;) {
    if (Exists(folder) && !RemoveDirectoryW(folder.c_str())) break;
    if (folder.size() <= top.size()) break;
    folder = Parent(folder);
  }
  return ERROR_SUCCESS;
}
