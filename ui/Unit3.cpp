// The help window: its text is an embedded resource and never changes.
#include "ui/Unit3.h"

#include "ui_Unit3.h"

#include <QFile>

#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/forms.h"
#include "ui/resources.h"

TForm3* Form3 = nullptr;

namespace {

constexpr QPoint DesignedFramePosition(229, 107);

QString HelpText() {
  QFile file(QStringLiteral(":/help.txt"));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QString text = QString::fromUtf8(file.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The box holds the lines; a final line break would only add an empty one.
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm3>()) {
  EnsureResources();
  platform::PrepareFormFont(this);
  ui->setupUi(this);
  ui->Memo1->setPlainText(HelpText());
  Scale = platform::PrepareForm(
      this, this,
      {platform::TBorder::Single, platform::TPosition::Designed, DesignedFramePosition});
  platform::Connect(ui->Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
  platform::PrepareAccessibility(this);
}

TForm3::~TForm3() = default;

void TForm3::Show() {
  // A hidden window keeps the focus where it was last, «Закрыть» perhaps; each showing starts
  // in the text.
  const bool wasHidden = !isVisible();
  show();
  if (wasHidden) ui->Memo1->setFocus();
  raise();
  activateWindow();
}

void TForm3::Button1Click() { close(); }
