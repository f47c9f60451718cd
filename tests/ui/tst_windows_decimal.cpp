// Windows only: the decimal symbol as the regional settings keep it in the registry, read whole
// whatever its length, its first character in output 2; with the value gone, the system's answer.
// Each change is announced by the system's own settings broadcast to the program's real window.
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/Unit1.h"
#include "ui_test_support.h"

namespace {

const wchar_t* const International = L"Control Panel\\International";

// The user's value as stored, or none; read here on its own, whatever its length.
std::optional<std::wstring> StoredSymbol() {
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, International, L"sDecimal", RRF_RT_REG_SZ, nullptr, nullptr,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<wchar_t> value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, International, L"sDecimal", RRF_RT_REG_SZ, nullptr,
                   value.data(), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value.data());
}

// Writes the value as a registry edit would (the regional settings allow no more than three
// characters), or removes it.
bool Store(const std::optional<std::wstring>& symbol) {
  if (!symbol) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, International, L"sDecimal");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  return RegSetKeyValueW(HKEY_CURRENT_USER, International, L"sDecimal", REG_SZ, symbol->c_str(),
                         static_cast<DWORD>((symbol->size() + 1) * sizeof(wchar_t))) ==
         ERROR_SUCCESS;
}

// Tells every top-level window of the session that the regional settings changed, as the
// regional settings do; the program's window is one of them.
bool Broadcast() {
  DWORD_PTR result = 0;
  return SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"),
                             SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

// What Windows itself answers now.
QString SystemSymbol() {
  wchar_t symbol[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, LOCALE_NAME_MAX_LENGTH) <=
      0) {
    return QString();
  }
  return QString::fromWCharArray(symbol);
}

}  // namespace

class WindowsDecimalTests : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<uitest::TWindows> windows_;

  // Output 2 for inputs 2 and 0 after the regional settings announced a change.
  QString RootOfTwo() {
    if (!Broadcast()) qWarning("the settings broadcast failed: %lu", GetLastError());
    // What the program makes of the broadcast waits in the queue.
    QCoreApplication::processEvents();
    uitest::Enter(Form1->findChild<QLineEdit*>("Edit1"), "2");
    uitest::Enter(Form1->findChild<QLineEdit*>("Edit2"), "0");
    QTest::mouseClick(Form1->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    return Form1->findChild<QLineEdit*>("Edit4")->text();
  }

 private slots:
  void init() { windows_ = std::make_unique<uitest::TWindows>(); }
  void cleanup() { windows_.reset(); }

  void firstCharacterOfTheStoredSymbol_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("output2");
    QTest::newRow("one character") << "#"
                                   << "1#4142135623731";
    QTest::newRow("three, as Windows allows") << "#:;"
                                              << "1#4142135623731";
    // A value too long for a fixed buffer, then another: an answer kept from the first failed
    // read (Qt's, or Wine's own) would show in the second. Eight fill a buffer of eight, the
    // terminator having no room.
    QTest::newRow("a hundred") << QString(100, u'x') << "1x4142135623731";
    QTest::newRow("eight") << "ABCDEFGH"
                           << "1A4142135623731";
    QTest::newRow("seven") << "abcdefg"
                           << "1a4142135623731";
  }
  void firstCharacterOfTheStoredSymbol() {
    QFETCH(QString, stored);
    QFETCH(QString, output2);
    const std::optional<std::wstring> saved = StoredSymbol();
    const auto restore = qScopeGuard([&saved] { Store(saved); });
    QVERIFY(Store(stored.toStdWString()));
    QCOMPARE(RootOfTwo(), output2);
  }

  void missingValueGivesTheSystemsFreshAnswer() {
    const std::optional<std::wstring> saved = StoredSymbol();
    const auto restore = qScopeGuard([&saved] { Store(saved); });
    // First a symbol no locale has, so that an answer kept from before would show.
    QVERIFY(Store(std::wstring(L"#")));
    QCOMPARE(RootOfTwo(), QString("1#4142135623731"));
    QVERIFY(Store(std::nullopt));
    const QString system = SystemSymbol();
    QVERIFY(!system.isEmpty());
    QVERIFY2(system != "#", "the system still answers with the removed value");
    QCOMPARE(RootOfTwo(), "1" + system.left(1) + "4142135623731");
  }
};

int main(int argc, char** argv) {
  // Only a window of Qt's Windows platform hears the broadcast: an offscreen one has no handle.
  // Wine makes such windows without a display.
  qputenv("QT_QPA_PLATFORM", "windows");
  return uitest::Run<WindowsDecimalTests>(argc, argv);
}
#include "tst_windows_decimal.moc"
