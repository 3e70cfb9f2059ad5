#include "common/DialogWindows.h"

#include "common/SysFunc.h"
#include "common/UtilityForms.h"
#include "ui/InputMethod.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"
#include "ui/KeyCodes.h"
#include "ui/Events.h"
#include "ui/Lintel.h"
#include "ui/KeyRouter.h"
#include "ui/Twips.h"
#include "ui/ZoomForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <QMessageBox>
#include <QStyle>

namespace {
const QString ProgramTitle = QStringLiteral("Quorvel");
constexpr int kLayoutWidthTwips = 7200;

// A label whose lines wrap at word boundaries and, where one word is wider than the line (a
// long path), inside it: a plain word-wrapped label would cut such a word off.
class WrappingLabel : public QLabel {
public:
    using QLabel::QLabel;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        QTextLayout layout;
        return int(std::ceil(lay(layout, width)));
    }
    // In a layout: as wide as its longest line, up to a line that reads well; taller instead.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        int w = 0;
        for (const QString& line : text().split(QLatin1Char('\n')))
            w = std::max(w, fm.horizontalAdvance(line) + 1);
        w = std::min(w, ui::twipsToPixels(kLayoutWidthTwips));
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QRect r = contentsRect();
        QTextLayout layout;
        const qreal h = lay(layout, r.width());
        const qreal top = r.top() + ((alignment() & Qt::AlignVCenter) ? std::max<qreal>(0, (r.height() - h) / 2) : 0);
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        layout.draw(&p, QPointF(r.left(), top));
    }

private:
    // Lays the text out in lines of width pixels; returns the height.
    qreal lay(QTextLayout& layout, int width) const
    {
        QString t = text();
        t.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(t);
        layout.setFont(font());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal h = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            line.setPosition(QPointF(0, h));
            h += line.height();
        }
        layout.endLayout();
        return h;
    }
};

QLabel* picture(QWidget* parent, QStyle::StandardPixmap which)
{
    auto* l = new QLabel(parent);
    l->setPixmap(parent->style()->standardIcon(which).pixmap(32, 32));
    l->setAlignment(Qt::AlignCenter);
    ui::setControlKind(l, ui::ControlKind::Picture);
    return l;
}
}

Confirm_frm::Confirm_frm()
{
    setCaption(QStringLiteral("選択"));
    ui::setTwips(this, 0, 0, 5400, 2520);

    Image1 = picture(this, QStyle::SP_MessageBoxQuestion);
    ui::setTwips(Image1, 240, 480, 480, 480);

    Frame = new QGroupBox(this);
    Frame->setObjectName(QStringLiteral("Frame"));
    Frame->setFocusPolicy(Qt::NoFocus);
    // the question is the frame's title: room above it, off the window's top edge
    ui::setTwips(Frame, 960, 300, 4200, 1500);

    for (int i = 0; i < 2; ++i) {
        auto* o = Option.add(i, new QRadioButton(Frame));
        o->setFont(ui::classicFont(ui::font::PGothic, 10));
        ui::setTwips(o, 240, 420 + i * 540, 3720, 420);
    }
    Option.onKeyDown([this](int i, int& k, int s) { Option_KeyDown(i, k, s); });

    message = new ui::Lintel(QStringLiteral("↑、↓、リターンキーで決定します。"), this);
    ui::setTwips(message, 120, 1920, 5160, 420);

    setTabOrder(Option(0), Option(1));
    Option(0)->setChecked(true);
    Option(0)->setFocus();
}

void Confirm_frm::Option_KeyDown(int index, int& keyCode, int)
{
    // the option buttons' own arrow keys: the other choice becomes selected and focused
    if (keyCode == ui::key::Up || keyCode == ui::key::Down) {
        const int other = index == 0 ? 1 : 0;
        Option(other)->setChecked(true);
        Option(other)->setFocus();
        keyCode = 0;
        return;
    }
    if (keyCode == ui::key::Enter)
        hide();
}

void Confirm_frm::Form_QueryUnload(bool& cancel, UnloadMode mode)
{
    if (mode == UnloadMode::CloseBox) {
        // closing the window answers the second choice; the caller unloads it
        Option(1)->setChecked(true);
        cancel = true;
        hide();
    }
}

Alert_frm::Alert_frm()
{
    setCaption(ProgramTitle);
    ui::setTwips(this, 0, 0, 5400, 2280);

    Image1 = picture(this, QStyle::SP_MessageBoxInformation);
    ui::setTwips(Image1, 240, 360, 480, 480);

    messageArea = new QScrollArea(this);
    messageArea->setObjectName(QStringLiteral("messageArea"));
    messageArea->setFrameShape(QFrame::NoFrame);
    messageArea->setFocusPolicy(Qt::NoFocus);
    messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageArea->setWidgetResizable(false);
    messageArea->viewport()->setAutoFillBackground(false);
    ui::setTwips(messageArea, 960, 240, 4200, 1080);

    message = new WrappingLabel;
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::Gothic, 10));
    message->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message->setAutoFillBackground(false);
    messageArea->setWidget(message);
    ui::setTwips(message, 0, 0, 4200, 1080);

    Command = new QPushButton(QStringLiteral("OK"), this);
    Command->setObjectName(QStringLiteral("Command"));
    Command->setAutoDefault(false);
    Command->setDefault(false);
    ui::setTwips(Command, 2040, 1500, 1320, 420);
    ui::onClick(Command, [this] { Command_Click(); });
    ui::onKeyDown(Command, [this](int& k, int s) { Command_KeyDown(k, s); });
    Command->setFocus();
}

void Alert_frm::Command_Click() { unload(); }

// The focus stays on OK; the arrows and the page keys scroll a message too long for the screen.
void Alert_frm::Command_KeyDown(int& keyCode, int)
{
    QScrollBar* bar = messageArea->verticalScrollBar();
    switch (keyCode) {
    case ui::key::Up: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case ui::key::Down: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case ui::key::PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case ui::key::PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    default: return;
    }
    keyCode = 0;
}

void Alert_frm::setMessage(const QString& text)
{
    message->setText(text);
    const int areaHeight = messageArea->height();
    int width = messageArea->width();
    int need = message->heightForWidth(width);
    if (need <= areaHeight) {
        message->resize(width, areaHeight);
        return;
    }
    // Grow by what the text needs, as far as the screen lets the whole window stay on it (with
    // room for its title bar); beyond that the text scrolls.
    int grow = need - areaHeight;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (s) {
        const int room = s->availableGeometry().height() - ui::twipsToPixels(600) - height();
        if (grow > room) {
            grow = std::max(0, room);
            width -= messageArea->verticalScrollBar()->sizeHint().width();
            need = message->heightForWidth(width);
        }
    }
    const auto growTwips = [&](QWidget* w, int dy, int dh) {
        ui::TwipsRect r = ui::twips(w);
        r.top += ui::pixelsToTwips(dy);
        r.height += ui::pixelsToTwips(dh);
        ui::setTwips(w, r);
    };
    growTwips(messageArea, 0, grow);
    growTwips(Command, grow, 0);
    growTwips(this, 0, grow);
    message->resize(width, std::max(need, messageArea->height()));
    ui::centerForm(this);
}

Request_frm::Request_frm()
{
    setCaption(ProgramTitle);
    ui::setTwips(this, 0, 0, 5400, 1920);

    Image1 = picture(this, QStyle::SP_MessageBoxQuestion);
    ui::setTwips(Image1, 240, 240, 480, 480);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::Gothic, 10));
    message->setWordWrap(true);
    ui::setTwips(message, 960, 180, 4200, 660);

    ebox = new QLineEdit(this);
    ebox->setObjectName(QStringLiteral("ebox"));
    ebox->setFont(ui::classicFont(ui::font::Gothic, 10));
    ebox->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));   // '*'
    ui::setTwips(ebox, 960, 1020, 4200, 360);
    ui::onKeyDown(ebox, [this](int& k, int s) { ebox_KeyDown(k, s); });
    ebox->setFocus();
}

void Request_frm::ebox_KeyDown(int& keyCode, int shift)
{
    keyCode = Utility::mapTabKey(keyCode, shift);
    if (keyCode == ui::key::Enter)
        hide();
}

void Request_frm::Form_QueryUnload(bool& cancel, UnloadMode mode)
{
    if (mode == UnloadMode::CloseBox) {
        // the request cannot be cancelled: closing answers the text as it stands
        cancel = true;
        hide();
    }
}

Message_frm::Message_frm()
{
    setCaption(ProgramTitle);
    ui::setTwips(this, 0, 0, 5400, 1200);
    setAttribute(Qt::WA_ShowWithoutActivating);

    Image1 = picture(this, QStyle::SP_MessageBoxInformation);
    ui::setTwips(Image1, 240, 240, 480, 480);

    message = new QLabel(this);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(ui::classicFont(ui::font::PGothic, 10));
    message->setWordWrap(true);
    ui::setTwips(message, 960, 180, 4200, 840);

    Stop = new QPushButton(QStringLiteral("中止"), this);
    Stop->setObjectName(QStringLiteral("Stop"));
    Stop->setFont(ui::classicFont(ui::font::PGothic, 10));
    Stop->setFocusPolicy(Qt::NoFocus);
    ui::setTwips(Stop, 4080, 1080, 1080, 360);
    Stop->hide();
    connect(Stop, &QPushButton::clicked, this, [this] { stopChosen = true; });
}

void Message_frm::Form_QueryUnload(bool& cancel, UnloadMode mode)
{
    if (mode == UnloadMode::CloseBox) {
        cancel = true;
        hide();
    }
}

namespace {
// Messages break their lines with a carriage return, which a Qt label draws as a blank.
QString shownText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}
}

bool WidgetDialogService::confirm(const QString& question, const QString& first,
                                  const QString& second)
{
    auto* f = ui::FormRegistry::load<Confirm_frm>();
    f->Frame->setTitle(question);
    f->Option(0)->setText(first);
    f->Option(1)->setText(second);
    f->Option(0)->setChecked(true);
    f->Option(0)->setFocus();
    SysFunc::ZoomForm(f);
    f->showModal();
    QPointer<Confirm_frm> alive(f);
    const bool answer = alive && alive->Option(0)->isChecked();
    if (alive)
        alive->unload();
    return answer;
}

void WidgetDialogService::alert(const QString& text)
{
    auto* f = ui::FormRegistry::load<Alert_frm>();
    f->Command->setFocus();
    SysFunc::ZoomForm(f);
    f->setMessage(shownText(text));
    f->showModal();
}

QString WidgetDialogService::request(const QString& prompt, const QString& defaultAnswer,
                                     bool masked)
{
    auto* f = ui::FormRegistry::load<Request_frm>();
    f->message->setText(shownText(prompt));
    f->ebox->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    ui::im::setOff(f->ebox, masked);   // a password is typed without the input method
    f->ebox->setText(defaultAnswer);
    SysFunc::ZoomForm(f);
    f->ebox->setSelection(0, int(f->ebox->text().size()));
    f->ebox->setFocus();
    f->showModal();
    QPointer<Request_frm> alive(f);
    return alive ? alive->ebox->text() : QString();
}

void WidgetDialogService::showWaitingMessage(const QString& note)
{
    showMessage(note);
    auto* f = ui::FormRegistry::find<Message_frm>();
    if (f && f->Stop->isHidden()) {
        ui::setTwips(f, 0, 0, 5400, 1680);
        SysFunc::ZoomForm(f);
        f->Stop->show();
    }
}

bool WidgetDialogService::stopAsked()
{
    auto* f = ui::FormRegistry::find<Message_frm>();
    if (!f || f->Stop->isHidden())
        return false;
    // Clicks on the note's own button pass (ui::Run); keys and clicks meant for the windows
    // behind it wait.
    QCoreApplication::processEvents();
    return f->stopChosen;
}

void WidgetDialogService::showMessage(const QString& note)
{
    auto* f = ui::FormRegistry::load<Message_frm>();
    // a progress message is shown for the length of a run: keys and clicks wait meanwhile
    if (!messageRun_)
        messageRun_ = std::make_unique<ui::Run>(f);
    f->message->setText(shownText(note));
    SysFunc::ZoomForm(f);
    f->show();
    f->raise();
    // drawn once now, without handing the user's input to anybody
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    f->repaint();
}

void WidgetDialogService::closeMessage()
{
    if (auto* f = ui::FormRegistry::find<Message_frm>()) {
        f->hide();
        if (!f->Stop->isHidden()) {
            f->Stop->hide();
            ui::setTwips(f, 0, 0, 5400, 1200);
        }
        f->stopChosen = false;
    }
    messageRun_.reset();
}

DialogService::Answer WidgetDialogService::systemMessage(const QString& text,
                                                         const QString& title, Buttons buttons)
{
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(shownText(text));
    switch (buttons) {
    case Buttons::Ok:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    // The box's own label wraps at words only and cuts a long path at the window's edge: its
    // place goes to a label that wraps inside a word as well, as the alert's does. Done after
    // the icon is set, which lays the box out anew.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (auto* own = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); own && grid && grid->indexOf(own) >= 0) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(own), &row, &column, &rows, &columns);
        auto* message = new WrappingLabel(box.text(), &box);
        message->setObjectName(QStringLiteral("message"));
        message->setFont(own->font());
        message->setSizePolicy(own->sizePolicy());
        grid->removeWidget(own);
        own->hide();
        grid->addWidget(message, row, column, rows, columns);
    }
    // Shown as the program's own modal windows are: keys typed ahead answer it, keys typed after
    // the answer reach the screen once the code that asked has run on.
    ui::execDialog(box);
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

namespace DialogWindows {
DialogService* install()
{
    static WidgetDialogService service;
    return dialogs::install(&service);
}
}
