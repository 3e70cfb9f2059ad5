#include "ui/TextLimit.h"

#include "runtime/Cp932.h"
#include "runtime/Kana.h"
#include "ui/InputMethod.h"

#include <QLineEdit>
#include <QVariant>

namespace ui {

namespace {

constexpr char kMaxBytes[] = "maxBytes";
constexpr char kHalfWidth[] = "halfWidthKana";
const QString kLimiterName = QStringLiteral("ui_textLimiter");

// Watches one box. QLineEdit reports a user's edit (textEdited) only with the text after it,
// so the text before it is followed through textChanged (whichever of the two comes first).
class TextLimiter : public QObject {
public:
    explicit TextLimiter(QLineEdit* box) : QObject(box), box_(box), last_(box->text())
    {
        setObjectName(kLimiterName);
        connect(box, &QLineEdit::textChanged, this, [this](const QString& t) {
            // a report that comes after this limiter has already set another text is stale
            if (t != last_ && t == box_->text()) {
                prev_ = last_;
                last_ = t;
            }
        });
        connect(box, &QLineEdit::textEdited, this, [this](const QString& t) { edited(t); });
    }

private:
    void edited(const QString& now)
    {
        if (busy_)
            return;
        const QString before = last_ == now ? prev_ : last_;
        const bool half = isHalfWidthKana(box_);
        // a box without the input method reads full-width digits and letters as ASCII (one
        // character each: the cursor stays)
        QString text = half ? kana::toHalfWidth(now) : im::isOff(box_) ? kana::toAscii(now) : now;
        qsizetype cursor = half ? kana::toHalfWidth(now.left(box_->cursorPosition())).size()
                                : box_->cursorPosition();
        const int limit = byteLimit(box_);
        if (limit > 0 && cp932::byteLength(text) > limit) {
            // What the edit inserted runs from where it stops matching the text before up to
            // the cursor; it gets the room that is left (none where the rest is already longer:
            // a deletion in the program's wider text still goes through).
            qsizetype p = 0;
            while (p < cursor && p < before.size() && text[p] == before[p])
                ++p;
            const QString inserted = text.mid(p, cursor - p);
            const QString tail = text.mid(cursor);
            const int room = limit - cp932::byteLength(text.left(p) + tail);
            const QString fits = room > 0 ? cp932::leftBytes(inserted, room) : QString();
            text = text.left(p) + fits + tail;
            cursor = p + fits.size();
        }
        if (text == now)
            return;
        busy_ = true;
        box_->setText(text);
        box_->setCursorPosition(int(cursor));
        busy_ = false;
    }

    QLineEdit* box_;
    QString last_;
    QString prev_;
    bool busy_ = false;
};

}

void followEdits(QLineEdit* box)
{
    if (!box->findChild<QObject*>(kLimiterName, Qt::FindDirectChildrenOnly))
        new TextLimiter(box);
}

void setByteLimit(QLineEdit* box, int bytes)
{
    box->setProperty(kMaxBytes, bytes);
    if (bytes > 0)
        followEdits(box);
}

int byteLimit(const QLineEdit* box)
{
    return box->property(kMaxBytes).toInt();
}

void setHalfWidthKana(QLineEdit* box, bool on)
{
    box->setProperty(kHalfWidth, on);
    if (on)
        followEdits(box);
}

bool isHalfWidthKana(const QLineEdit* box)
{
    return box->property(kHalfWidth).toBool();
}

QString keptText(const QLineEdit* box)
{
    QString text = box->text();
    if (isHalfWidthKana(box))
        text = kana::toHalfWidth(text);
    else if (im::isOff(box))
        text = kana::toAscii(text);
    const int limit = byteLimit(box);
    return limit > 0 ? cp932::leftBytes(text, limit) : text;
}

}
