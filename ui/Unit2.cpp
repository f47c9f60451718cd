// The About box: version from the build, web line from the one place the address is kept.
#include "ui/Unit2.h"

#include "ui_Unit2.h"

#include <QPalette>

#include "build_info.h"
#include "platform/accessibility.h"
#include "platform/forms.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TAboutBox>()) {
  platform::PrepareFormFont(this);
  ui->setupUi(this);
  ui->Version->setText(QStringLiteral("Version ") + QString::fromUtf8(build_info::kVersionText));
  ui->Label3->setText(QString::fromUtf8(build_info::kHomePage));
  // The system's link colour, whatever theme is in use.
  ui->Label3->setForegroundRole(QPalette::Link);
  Scale = platform::PrepareForm(
      this, this, {platform::TBorder::Dialog, platform::TPosition::DesktopCenter, {}});
  // Not a handler: the button closes the box with the OK result, as a dialog's button does.
  connect(ui->OKButton, &QPushButton::clicked, this, &QDialog::accept);
  platform::PrepareAccessibility(this);
  // A screen reader opening a dialog reads its longer labels and passes over those of one or two
  // words (Orca does), as the version and the web line are; the button the focus lands on
  // carries them.
  ui->OKButton->setAccessibleDescription(ui->Version->text() + QStringLiteral(". ") +
                                         ui->Label3->text());
}

TAboutBox::~TAboutBox() = default;

int TAboutBox::ShowModal() { return exec(); }
