// Preparing loaded forms: the form font before setupUi; after it the layout rule, edit boxes,
// fixed borders and placement.
#include "platform/forms.h"

#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

#include <utility>

#include "platform/edit_boxes.h"
#include "platform/window_controls.h"

namespace platform {
namespace {

// The families a substituted family stands for: the first installed substitute, then the others
// in their order as fallbacks for letters it lacks (as Qt's own substitution tries them); the
// family itself when none is installed, so that Qt finds whatever the system offers for it.
QStringList InstalledSubstitutes(const QString& family) {
  const QStringList substitutes = QFont::substitutes(family);
  // Matched by name as Qt matches a requested family; QFontDatabase::hasFamily would also ask
  // fontconfig to resolve each name as an alias, which costs more than the lookup saved.
  const QStringList installed = QFontDatabase::families();
  for (qsizetype i = 0; i < substitutes.size(); ++i) {
    if (installed.contains(substitutes[i], Qt::CaseInsensitive)) {
      QStringList families = substitutes.mid(i);
      families.append(substitutes.first(i));
      return families;
    }
  }
  return {family};
}

// The form's font as the layout sets it becomes the one the form will show: the installed face
// for a substituted family, and screen pixels for the layout's points (what PrepareForm would
// make of them). The controls the layout then creates measure their texts with it, so no font is
// loaded for text that is laid out again at once.
class TFormFontOnSet : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::FontChange) return false;
    auto* form = static_cast<QWidget*>(watched);
    QFont font = form->font();
    bool changed = false;
    const QStringList families = font.families();
    if (!families.isEmpty() && !QFont::substitutes(families.first()).isEmpty()) {
      // Each substituted family is looked up once for the whole program.
      static QHash<QString, QStringList> resolved;
      auto at = resolved.find(families.first());
      if (at == resolved.end())
        at = resolved.insert(families.first(), InstalledSubstitutes(families.first()));
      if (at->first() != families.first()) {
        font.setFamilies(*at + families.mid(1));
        changed = true;
      }
    }
    if (const int designPixels = DesignPixels(font);
        designPixels > 0 && !form->property(DesignFontPixelsProperty).isValid()) {
      form->setProperty(DesignFontPixelsProperty, designPixels);
      font.setPixelSize(ScreenPixels(designPixels, ScreenDpi()));
      changed = true;
    }
    if (changed) form->setFont(font);
    return false;
  }
};

// Fixed border with only the system menu and the close box.
void SetBorder(QWidget* form, TBorder border) {
  const Qt::WindowFlags flags = (border == TBorder::Dialog ? Qt::Dialog : Qt::Window) |
                                Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint;
  form->setWindowFlags(flags);
  if (border == TBorder::Dialog) {
    // A dialog border carries no icon; X11 window managers draw the application's unless the
    // window names one of its own, so it gets a blank one.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    form->setWindowIcon(QIcon(blank));
  }
}

}  // namespace

void PrepareFormFont(QWidget* form) { form->installEventFilter(new TFormFontOnSet(form)); }

TScale PrepareForm(QWidget* form, QWidget* client, const TFormStyle& style) {
  TFormLayout layout(form, client);
  const TScale scale = layout.ApplyRule();
  for (QWidget* control : layout.Controls()) BoundEditBox(control);
  SetBorder(form, style.border);
  layout.FixRuleSize();
  KeepToCloseBox(form);
  if (style.position == TPosition::DesktopCenter) {
    CentreOnDesktop(form);
  } else {
    form->move(style.designedPosition);
  }
  FitToDesktop(std::move(layout), style.position, style.designedPosition);
  return scale;
}

}  // namespace platform
