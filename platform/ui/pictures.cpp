// Pictures and image groups as texts, shared with the host's skin library.
#include "platform/ui/pictures.h"
#include "platform/ui/widgets.h"

#include "detail.h"
#include "platform/text/number.h"

#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QLabel>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVariant>

namespace ui {
namespace {

// decodePicture and decodeImageGroup compare these prefixes byte for byte, so changing one makes
// texts encoded earlier decode to nothing. The group prefix has no separator of its own because
// each entry brings its leading ';'.
const char kPicturePrefix[] = "OAPIC1:";
const char kGroupPrefix[] = "OAIG1";

// Base64 consists of letters, digits, '+', '/' and '=', so the result never contains the ':' or
// ';' that separate the entries of an image group.
QByteArray pngBase64(const QPixmap& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png.toBase64();
}

QPixmap fromBase64Png(QByteArrayView base64) {
    // Strict decoding: by default Qt skips characters outside the alphabet, and a damaged text
    // could still yield bytes.
    auto decoded = QByteArray::fromBase64Encoding(base64.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    QPixmap picture;
    if (!decoded || decoded.decoded.isEmpty()) return picture;
    if (!picture.loadFromData(decoded.decoded, "PNG")) return QPixmap();
    return picture;
}

}  // namespace

// Reads the map that setImageGroup leaves on the control, whose keys are the indexes as decimal
// strings. A negative index means no image, and an index without a picture gives an empty icon.
QIcon detail::groupIcon(const QWidget* control, int imageIndex) {
    if (imageIndex < 0) return QIcon();
    QVariant picture = control->property(kImageGroupProperty).toMap().value(QString::number(imageIndex));
    if (!picture.isValid()) return QIcon();
    return QIcon(picture.value<QPixmap>());
}

std::string encodePicture(const QPixmap& picture) {
    if (picture.isNull()) return {};
    return std::string(kPicturePrefix) + pngBase64(picture).toStdString();
}

QPixmap decodePicture(const std::string& text) {
    const std::string prefix = kPicturePrefix;
    // A text shorter than the prefix compares unequal, so the size subtraction below cannot wrap
    // around.
    if (text.compare(0, prefix.size(), prefix) != 0) return QPixmap();
    return fromBase64Png(QByteArrayView(text.data() + prefix.size(), qsizetype(text.size() - prefix.size())));
}

std::string encodeImageGroup(const std::map<int, QPixmap>& pictures) {
    std::string out = kGroupPrefix;
    for (const auto& [index, picture] : pictures) {
        // An entry without picture data would make decodeImageGroup reject the whole group. If
        // nothing is left, the bare prefix is returned, which decodes to an empty map.
        if (picture.isNull()) continue;
        out += ';';
        out += std::to_string(index);
        out += ':';
        out += pngBase64(picture).toStdString();
    }
    return out;
}

std::map<int, QPixmap> decodeImageGroup(const std::string& text) {
    const std::string prefix = kGroupPrefix;
    if (text.compare(0, prefix.size(), prefix) != 0) return {};
    std::map<int, QPixmap> pictures;
    std::size_t pos = prefix.size();
    // Each round starts on the ';' of an entry. In "OAIG1;3:xxxx;12:yyyy" the first has pos 5,
    // colon 7 and end 12, and the second starts at 12.
    while (pos < text.size()) {
        if (text[pos] != ';') return {};
        std::size_t colon = text.find(':', pos + 1);
        if (colon == std::string::npos) return {};
        const std::string number = text.substr(pos + 1, colon - pos - 1);
        std::size_t end = text.find(';', colon + 1);
        if (end == std::string::npos) end = text.size();
        // Nine characters, a minus sign included, keep the value within int: 999999999 is the
        // largest possible.
        if (number.empty() || number.size() > 9) return {};
        bool negative = number[0] == '-';
        if (negative && number.size() == 1) return {};
        for (std::size_t i = negative ? 1 : 0; i < number.size(); ++i)
            if (number[i] < '0' || number[i] > '9') return {};
        QPixmap picture = fromBase64Png(QByteArrayView(text.data() + colon + 1, qsizetype(end - colon - 1)));
        // One broken picture discards the entries already read, so a caller gets the whole group
        // or nothing.
        if (picture.isNull()) return {};
        // When an index occurs twice, the later picture wins.
        pictures[int(text::integerValue(number))] = picture;
        pos = end;
    }
    return pictures;
}

void setPicture(QWidget* pictureBox, const std::string& pictureText) {
    QPixmap picture = decodePicture(pictureText);
    if (auto* label = qobject_cast<QLabel*>(pictureBox)) {
        label->setPixmap(picture);
    } else if (auto* button = qobject_cast<ImageButton*>(pictureBox)) {
        button->setPictures(picture, picture, picture);
    }
}

void setImageGroup(QWidget* control, const std::string& imageGroupText) {
    if (!control) return;
    std::map<int, QPixmap> pictures = decodeImageGroup(imageGroupText);
    if (auto* bar = qobject_cast<ToolBar*>(control)) {
        bar->setImages(pictures);
        return;
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        // The decoded group stays with the tree for items added later.
        QVariantMap group;
        for (const auto& [index, picture] : pictures) group.insert(QString::number(index), picture);
        // Must be set before the loop, as groupIcon reads the pictures from this property. A
        // broken text stores an empty group, which clears the icons of items that have an image
        // index.
        control->setProperty(detail::kImageGroupProperty, group);
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QVariant index = (*it)->data(0, detail::kImageIndexRole);
            if (index.isValid()) (*it)->setIcon(0, detail::groupIcon(tree, index.toInt()));
        }
    }
}

}  // namespace ui
