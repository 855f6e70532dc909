/*
 * Builds the item panel's setting pages. CItemPage creates captions, value labels, time edits and
 * combo boxes at fixed rectangles, colours them from the skin, and registers each under an id that
 * Item looks up. A shared header (face number, start, play time, kind) is laid out once by
 * AddItemHeader, then filled by ShowItemHeader or emptied by ClearItemHeader. Line edits given a
 * check through CheckOnCommit are watched by the page's event filter. The filter runs the check
 * when Tab or Enter commits the field, or when focus leaves it modified, and guards against
 * re-entry and against the page being deleted while a message box runs.
 */
#include "itempanel/item_page.h"

#include "controls/gdi_combo_box.h"
#include "controls/msk_edit.h"
#include "core/constant_tables.h"
#include "core/dialog_services.h"
#include "core/message_catalog.h"
#include "itempanel/item_panel_messages.h"
#include "platform/paths.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace itempanel {

namespace {

// The range message of every time edit: "%s" .. "%s" the allowed times.
constexpr int kMsgTimeRange = 118;
// Width every combo's drop-down list is given, whatever the box's own rectangle.
constexpr int kDroppedWidth = 232;

// A modal window other than the field's own is open: the focus went to it (a message box the
// field itself shows, or one opening meanwhile), not somewhere the user chose.
bool IsOtherModalWindowOpen(const QWidget& field)
{
    // Comparing with the field's own window means a modal dialog that holds the field does not
    // count as another modal window.
    const QWidget* modal = QApplication::activeModalWidget();
    return modal && modal != field.window();
}

} // namespace

CPageLabel::CPageLabel(QWidget* parent)
    : QLabel(parent)
{
}

void CPageLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The label paints everything itself from m_backColor and m_textColor, which the page sets, so
    // its palette plays no part.
    painter.fillRect(rect(), platform::ToQColor(m_backColor));
    if (m_border) {
        painter.setPen(QColor(43, 43, 43));
        // Shrinking by one pixel puts the outline's right and bottom edges inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    painter.setPen(platform::ToQColor(m_textColor));
    // A caption wider than its column is drawn narrower rather than cut: the skin's fonts were
    // chosen for a narrow UI face, and the Japanese face drawn here is wider.
    const QRect area = rect().adjusted(3, 0, -3, 0);
    QFont shown = font();
    const int needed = QFontMetrics(shown).horizontalAdvance(text());
    // Worked example: a 100-pixel area and text needing 160 gives stretch 62. Text needing 300
    // gives 33, raised to 50, so very long text is still cut. The needed > 0 test keeps the
    // division defined when a narrow label leaves a negative area width.
    if (needed > area.width() && needed > 0)
        shown.setStretch(std::max(50, 100 * area.width() / needed));
    painter.setFont(shown);
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, text());
}

CItemPage::CItemPage(QWidget* parent)
    : QWidget(parent)
    , m_settingBack(dialog_services::ColorRef(CSkinIni::COLOR_SETTING_BK))
    , m_editBack(dialog_services::ColorRef(CSkinIni::COLOR_EDIT_BK))
    , m_textColor(dialog_services::ColorRef(CSkinIni::COLOR_TEXT))
    , m_separatorLine(dialog_services::ColorRef(CSkinIni::COLOR_SEPARATE_LINE))
    , m_separatorShadow(dialog_services::ColorRef(CSkinIni::COLOR_SEPARATE_LINE_SD))
{
    // paintEvent fills every exposed rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QWidget* CItemPage::Item(int id) const
{
    // An id never registered gives null.
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

void CItemPage::Register(int id, QWidget* control)
{
    // A repeated id replaces the earlier entry, but the earlier widget stays a child of the page.
    m_items[id] = control;
}

CPageLabel* CItemPage::AddCaption(int id, const QString& text, const controls::WinRect& rect)
{
    // Every added control is a child of the page, which owns and deletes it.
    auto* label = new CPageLabel(this);
    label->setGeometry(rect.ToQRect());
    label->setText(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(dialog_services::Font(CSkinIni::kGetSettingCaptionFont));
    label->m_backColor = m_settingBack;
    label->m_textColor = m_textColor;
    Register(id, label);
    return label;
}

CPageLabel* CItemPage::AddValueText(
    int id, const controls::WinRect& rect, bool bordered, Qt::Alignment alignment)
{
    auto* label = new CPageLabel(this);
    label->setGeometry(rect.ToQRect());
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setFont(dialog_services::Font(CSkinIni::kGetSettingControlFont));
    label->m_backColor = m_editBack;
    label->m_textColor = m_textColor;
    label->m_border = bordered;
    Register(id, label);
    return label;
}

CMskEdit* CItemPage::AddTimeEdit(int id, const controls::WinRect& rect)
{
    auto* edit = new CMskEdit(this);
    edit->setGeometry(rect.ToQRect());
    edit->SetInputType(3);
    edit->SetTimeMax(kMaxTypedTime);
    edit->SetTimeRangeErrMsg(dialog_services::Messages().GetMessage(kMsgTimeRange));
    edit->SetBkColor(m_editBack);
    edit->setFont(dialog_services::Font(CSkinIni::kGetSettingControlFont));
    edit->SetWindowTime(int64_t(0));
    Register(id, edit);
    return edit;
}

CGdiComboBox* CItemPage::AddCombo(int id, const controls::WinRect& rect)
{
    auto* combo = new CGdiComboBox(this);
    combo->setGeometry(rect.ToQRect());
    const CSkinIni& skin = dialog_services::Skin();
    combo->LoadImages(SkinImage(skin.GetBtnPulldownImage(0)), SkinImage(skin.GetBtnPulldownImage(1)),
        SkinImage(skin.GetBtnPulldownImage(3)));
    combo->m_backColor = m_editBack;
    combo->SetDroppedWidth(kDroppedWidth);
    combo->setFont(dialog_services::Font(CSkinIni::kGetSettingControlFont));
    Register(id, combo);
    return combo;
}

void CItemPage::AddItemHeader(const HeaderIds& ids, const HeaderTexts& texts)
{
    // Rectangles are left, top, right, bottom: rows 24 pixels high every 28 pixels, captions in
    // the left column.
    AddCaption(ids.faceCaption, texts.face, { 0, 0, 75, 24 });
    m_headerFace = AddValueText(ids.face, { 80, 0, 292, 24 }, true, Qt::AlignRight);
    AddCaption(ids.startCaption, texts.start, { 0, 28, 75, 52 });
    // The start and play edits stay hidden, read-only, and serve only to format times.
    // ShowItemHeader copies their text into the labels placed over the same rectangles.
    m_headerStart = AddTimeEdit(ids.startEdit, { 81, 28, 293, 52 });
    m_headerStart->setReadOnly(true);
    m_headerStart->setAlignment(Qt::AlignRight);
    m_headerStart->SetTextColor(m_textColor);
    m_headerStart->hide();
    m_headerStartText = AddValueText(ids.startText, { 81, 28, 292, 52 }, false, Qt::AlignRight);
    AddCaption(ids.playCaption, texts.play, { 0, 56, 75, 80 });
    m_headerPlay = AddTimeEdit(ids.playEdit, { 81, 56, 293, 80 });
    m_headerPlay->setReadOnly(true);
    m_headerPlay->setAlignment(Qt::AlignRight);
    m_headerPlay->SetTextColor(m_textColor);
    m_headerPlay->hide();
    m_headerPlayText = AddValueText(ids.playText, { 81, 56, 292, 80 }, false, Qt::AlignRight);
    // The separator is drawn below the mode caption's row (see paintEvent).
    AddSeparatorBelow(AddCaption(ids.modeCaption, texts.mode, { 0, 84, 75, 108 }));
    m_headerMode = AddValueText(ids.mode, { 80, 84, 292, 108 }, true, Qt::AlignLeft);
}

void CItemPage::ShowItemHeader(int32_t faceNo, int32_t start, int32_t playTime, int32_t kind)
{
    // The trailing space keeps the right-aligned number off the label's border.
    m_headerFace->setText(QStringLiteral("%1 ").arg(faceNo));
    m_headerStart->SetWindowTime(int64_t(start));
    m_headerPlay->SetWindowTime(int64_t(playTime));
    // SetWindowTime must have formatted the edit's text before text() is read here.
    m_headerStartText->setText(m_headerStart->text() + u' ');
    m_headerPlayText->setText(m_headerPlay->text() + u' ');
    const QString name = MediaKindName(kind);
    // An empty kind name gives empty text rather than a lone space.
    m_headerMode->setText(name.isEmpty() ? QString() : u' ' + name);
}

void CItemPage::ClearItemHeader()
{
    m_headerFace->setText(QString());
    m_headerMode->setText(QString());
    m_headerStartText->setText(QString());
    m_headerPlayText->setText(QString());
    m_headerStart->SetWindowTime(int64_t(0));
    m_headerPlay->SetWindowTime(int64_t(0));
}

bool CItemPage::IsHeaderBlank() const
{
    // Only the face label is tested. It is empty before the first ShowItemHeader and after
    // ClearItemHeader, and ShowItemHeader always puts a number in it.
    return m_headerFace->text().trimmed().isEmpty();
}

void CItemPage::AddSeparatorBelow(const QWidget* control)
{
    m_separatorsBelow.push_back(control);
}

QString CItemPage::SettingFilePath(const QString& folder, QStringView name)
{
    QString trimmed = folder;
    // Trailing slashes are dropped but a lone "/" is kept: "/data//" becomes "/data", and "/"
    // stays "/".
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return platform::JoinPath(trimmed, name);
}

QString CItemPage::SkinImage(const QString& imageName) const
{
    return dialog_services::SkinImagePath(m_skinFolder, imageName);
}

void CItemPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), platform::ToQColor(m_settingBack));
    for (const QWidget* control : m_separatorsBelow) {
        const int bottom = control->geometry().bottom() + 1;
        painter.setPen(platform::ToQColor(m_separatorShadow));
        painter.drawLine(0, bottom + 7, width() - 1, bottom + 7);
        painter.setPen(platform::ToQColor(m_separatorLine));
        painter.drawLine(0, bottom + 8, width() - 1, bottom + 8);
    }
}

void CItemPage::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter never close anything from a page.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting keeps the key from reaching a parent dialog, where Escape would close it and
        // Enter would press its default button.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CItemPage::CheckOnCommit(QLineEdit* edit, std::function<void()> check)
{
    // Calling again for the same edit replaces its check. Qt keeps only one instance of a filter
    // per object.
    m_checks[edit] = std::move(check);
    edit->installEventFilter(this);
}

namespace {

// Notes whether a modal window (a message of a check) came over a window.
class CModalWatch final : public QObject {
public:
    explicit CModalWatch(QWidget* window)
        : m_window(window)
    {
        if (window)
            window->installEventFilter(this);
    }
    ~CModalWatch() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    bool Seen() const { return m_seen; }

protected:
    // WindowBlocked reaches a window when a modal window opens over it. The filter only notes this
    // and passes the event on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked)
            m_seen = true;
        return QObject::eventFilter(watched, event);
    }

private:
    // QPointer lets the destructor skip removing the filter if the window was deleted during the
    // check.
    QPointer<QWidget> m_window;
    bool m_seen = false;
};

} // namespace

CItemPage::CheckOutcome CItemPage::RunCheck(QLineEdit* edit)
{
    const auto found = m_checks.find(edit);
    // m_checking stops re-entry: a check's message box takes the focus, which sends a FocusOut to
    // the same edit.
    if (m_checking || found == m_checks.end())
        return CheckOutcome::Quiet;
    // A message box of the check runs its own event loop, in which the page may be deleted.
    const QPointer<CItemPage> self(this);
    const CModalWatch boxes(window());
    m_checking = true;
    // Clearing the modified flag first means the value counts as checked whatever the check does;
    // only new typing makes the field modified again.
    edit->setModified(false);
    found->second();
    // Once the page is gone, none of its members may be touched, so m_checking is left as it is.
    if (!self)
        return CheckOutcome::PageGone;
    m_checking = false;
    // Answered means a modal window opened over the page's window while the check ran.
    return boxes.Seen() ? CheckOutcome::Answered : CheckOutcome::Quiet;
}

bool CItemPage::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && m_checks.count(edit)) {
        // The key is swallowed only when the check was answered or deleted the page. After a quiet
        // check, Tab still moves the focus and Enter still reaches the page.
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool commitKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
                || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // A value the check refused and answered with a message stays in its field, which
            // keeps the focus (the message box gives it back): the key that committed it has
            // done its work.
            if (commitKey && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                && RunCheck(edit) != CheckOutcome::Quiet)
                return true;
        } else if (event->type() == QEvent::FocusOut) {
            // Focus moving to a popup or to another modal window is not a commit, and an
            // unmodified field needs no check. The outcome is ignored here because the focus has
            // already left the field.
            const auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() != Qt::PopupFocusReason && !IsOtherModalWindowOpen(*edit)
                && edit->isModified())
                RunCheck(edit);
        }
    }
    // Every event except a swallowed commit key goes on as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace itempanel
