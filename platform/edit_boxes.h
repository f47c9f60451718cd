// Single-line edit boxes bounded in length: a text that would make a box too long is refused whole.
#pragma once

#include <QClipboard>
#include <QObject>
#include <QString>

class QLineEdit;
class QDropEvent;
class QMimeData;
class QWidget;

namespace platform {

// The longest text an edit box holds. Qt's box keeps a layout of the whole text and one undo
// step per pasted character, so its cost grows with the length: measured offscreen, a paste of
// this many random bytes taken as text is laid out within a second (256 KiB took 1.1 to 1.2 s),
// and it is far beyond any number the device can read.
inline constexpr qsizetype MaxEditLength = 192 * 1024;

// The most formats another program's X selection may offer for a paste to ask Qt for them: Qt
// names each with a round trip to the X server and compares it with every name before it, so
// 100,000 formats held each paste for half a minute. Programs offer a few dozen.
inline constexpr qsizetype MaxOfferedFormats = 1024;

// Watches one edit box. Pasting (keys, context menu, X selection), dropping, an input method's
// commit and typing that would leave the box longer than MaxEditLength are refused with the
// platform's beep, and the box keeps what it had. A paste or a drop from another program is one
// transfer: the guard takes the text once and inserts it itself, as Qt's own paste would, so an
// owner that never answers costs one wait of Qt's timeout, and a transfer that fails leaves the
// box as it was, with the beep. Where nothing is offered as text, a paste is silent. On X11 the
// other program's list of formats is read first on a connection of the guard's own, within Qt's
// one wait: an owner that does not answer in that time offers nothing, and one that offers more
// than MaxOfferedFormats is refused with the beep, Qt never asked.
class TEditLengthGuard : public QObject {
  Q_OBJECT

 public:
  explicit TEditLengthGuard(QLineEdit* edit);

 signals:
  // Emitted at each refusal, with the beep.
  void refused();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Whether inserting text in place of `replaced` characters keeps the box within bounds;
  // refuses (beep and refused()) otherwise.
  bool Admit(qsizetype inserted, qsizetype replaced);
  bool Drop(QDropEvent* drop);
  void ShowContextMenu(const QPoint& globalPos);

  QLineEdit* edit_;
};

// Pastes the clipboard (or with QClipboard::Selection the X primary selection) into edit as
// Qt's paste does, the selection replaced and one undo step, taking the text in one transfer.
// Returns false, the box unchanged: silently when nothing is offered as text, and with the beep
// when the transfer fails or the box would hold more than MaxEditLength.
bool PasteInto(QLineEdit* edit, QClipboard::Mode mode);

// Inserts text in place of edit's selection as typing or pasting does, one undo step; refuses it
// whole with the beep, returning false, when the box would hold more than MaxEditLength.
bool InsertBounded(QLineEdit* edit, const QString& text);

// Refuses an input to edit as the guard does: the platform's beep and the guard's refused().
void RefuseInput(QLineEdit* edit);

// Gives an edit box the bound above in place of Qt's default limit of 32767 characters, which
// cuts a pasted text silently. Other widgets are left alone.
void BoundEditBox(QWidget* control);

}  // namespace platform
