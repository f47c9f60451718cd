// The device window's handlers: processing, clearing, and the menu.
#include "ui/Unit1.h"

#include "ui_Unit1.h"

#include <string>

#include "logic/processing_rule.h"
#include "platform/accessibility.h"
#include "platform/application.h"
#include "platform/decimal_symbol.h"
#include "platform/forms.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/resources.h"

TForm1* Form1 = nullptr;

namespace {

// The device's memory: it outlives any one press and even a clearing.
logic::TRuleState RuleState;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()) {
  EnsureResources();
  platform::PrepareFormFont(this);
  ui->setupUi(this);
  Scale = platform::PrepareForm(
      this, ui->centralwidget, {platform::TBorder::Single, platform::TPosition::DesktopCenter, {}});
  platform::Connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  platform::Connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  platform::Connect(ui->N3, &QAction::triggered, this, &TForm1::N3Click);
  platform::Connect(ui->N4, &QAction::triggered, this, &TForm1::N4Click);
  platform::Connect(ui->N5, &QAction::triggered, this, &TForm1::N5Click);
  ui->Edit1->setFocus();
  platform::PrepareAccessibility(this);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() {
  ui->Edit3->setText(QString());
  ui->Edit4->setText(QString());
  ui->Label5->setText(QString());
  ui->Label6->setText(QString());
  const logic::TProcessOutcome outcome = logic::ProcessInputs(
      RuleState, ui->Edit1->text().toStdString(), ui->Edit2->text().toStdString(),
      platform::DecimalSymbol().toStdString());
  ui->Edit3->setText(FromUtf8(outcome.Output1Text));
  ui->Edit4->setText(FromUtf8(outcome.Output2Text));
  ui->Label5->setText(FromUtf8(outcome.Caption1Text));
  ui->Label6->setText(FromUtf8(outcome.Caption2Text));
  platform::AnnounceTexts(this, {ui->Label5, ui->Label6, ui->Edit3, ui->Edit4});
}

void TForm1::Button2Click() {
  // Focus first: a screen reader takes a focused box's text events for the focus itself and
  // would then say nothing when the focus report came after them.
  ui->Edit1->setFocus();
  ui->Edit1->setText(QString());
  ui->Edit2->setText(QString());
  ui->Edit3->setText(QString());
  ui->Edit4->setText(QString());
  ui->Label5->setText(QString());
  ui->Label6->setText(QString());
  logic::ClearState(RuleState);
}

void TForm1::N3Click() { close(); }

void TForm1::N4Click() { AboutBox->ShowModal(); }

void TForm1::N5Click() { Form3->Show(); }
