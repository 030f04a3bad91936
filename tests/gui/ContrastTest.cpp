// Every text of every window stands out from what is actually behind it, in every skin: enabled texts at
// least 4.5:1 (WCAG AA), disabled ones at least 3:1, measured in the rendered window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleOptionGroupBox>
#include <cmath>
#include <cstdio>
#include <map>

#include "forms/Definitions.h"
#include "platform/linux/qt/Hyperlink.h"
#include "skin/Skin.h"
#include "support/Harness.h"

namespace mj::test {
namespace {

using platform::ControlKind;

double Luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Ratio(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Measured {
    QRgb fg = 0, bg = 0;
    double ratio = 0;
};

// What is behind the text is the area's most common colour; the text's own colour is the one that stands out most
// from it among those covering a few pixels (a glyph's fully covered pixels; the smoothed edges only lie in
// between, and a stray pixel of a frame's corner is not the text).
Measured Measure(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    Measured m;
    int most = 0;
    for (const auto& [c, n] : counts)
        if (n > most) most = n, m.bg = c;
    for (const auto& [c, n] : counts)
        if (const double r = Ratio(c, m.bg); n >= 4 && r > m.ratio) m.ratio = r, m.fg = c;
    return m;
}

// The part of the control where its text stands, in the window's coordinates; empty when it shows none.
QRect TextArea(QWidget* window, QWidget* c, ControlKind kind) {
    QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
    switch (kind) {
        case ControlKind::Button:
        case ControlKind::Edit: return r.adjusted(3, 3, -3, -3);       // inside the frame
        case ControlKind::ComboBox: return r.adjusted(3, 3, -22, -3);  // nor the arrow
        case ControlKind::GroupBox: {
            auto* g = static_cast<QGroupBox*>(c);
            QStyleOptionGroupBox o;
            o.initFrom(g);
            o.text = g->title();
            o.subControls = QStyle::SC_GroupBoxLabel;
            o.lineWidth = 1;
            const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
            return QRect(c->mapTo(window, label.topLeft()), label.size());
        }
        default: return r;
    }
}

bool ShowsText(QWidget* c, ControlKind kind) {
    switch (kind) {
        case ControlKind::Button:
        case ControlKind::Label:
        case ControlKind::TransparentLabel:
        case ControlKind::GroupBox:
        case ControlKind::ComboBox:
        case ControlKind::Hyperlink: return true;
        case ControlKind::Edit:
            // An empty line is given a text to measure; a read-only box shows its own.
            if (auto* e = qobject_cast<QLineEdit*>(c); e && e->text().isEmpty()) e->setText("测试 Abc");
            return true;
        default: return false;
    }
}

std::string Hex(QRgb c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06x", c & 0xFFFFFFu);
    return buf;
}

TEST(Contrast, EveryTextIsReadableInEverySkin) {
    Harness h;
    DeploySkinEngine();
    std::vector<std::string> failures;
    for (int skin = 1; skin <= 8; ++skin) {
        ApplySkin(skin);
        double lowest[2] = {100, 100};  // disabled, enabled
        std::string lowestWhere[2];
        for (const platform::WindowDef* def : forms::AllWindows()) {
            ASSERT_TRUE(h.toolkit.OpenWindow(*def, {}, false)) << def->name;
            QWidget* w = h.W(def->name);
            for (const platform::ControlDef& c : def->controls) {
                QWidget* control = h.W(def->name, c.name.c_str());
                if (!control || !control->isVisible() || !ShowsText(control, c.kind)) continue;
                // A label that is empty now shows a text later (the download's figures): measured with one.
                if (auto* l = qobject_cast<QLabel*>(control); l && l->text().trimmed().isEmpty())
                    l->setText("速度：150KB/秒");
                // A control covered by another one shows nothing of itself.
                const QPoint centre = control->mapTo(w, control->rect().center());
                QWidget* top = w->childAt(centre);
                if (top && top != control && !control->isAncestorOf(top)) continue;
                const bool canDisable = c.kind == ControlKind::Button || c.kind == ControlKind::ComboBox;
                for (const bool enabled : {true, false}) {
                    if (!enabled && !canDisable) continue;
                    control->setEnabled(enabled);
                    const QImage shot = w->grab().toImage();
                    const QRect area = TextArea(w, control, c.kind) & shot.rect();
                    if (area.isEmpty()) continue;
                    const Measured m = Measure(shot, area);
                    const double need = enabled ? 4.5 : 3.0;
                    const std::string where = def->name + " " + c.name + (enabled ? "" : " (disabled)");
                    std::vector<std::pair<std::string, Measured>> seen = {{where, m}};
                    // A hyperlink's hover and visited colours, against what is behind it.
                    if (auto* link = dynamic_cast<platform::qt::Hyperlink*>(control)) {
                        const char* states[][2] = {{"mj.link.hover", " (hover)"}, {"mj.link.visited", " (visited)"}};
                        const QColor own[] = {QColor(49, 106, 197), QColor(128, 0, 0)};
                        for (int i = 0; i < 2; ++i) {
                            const QVariant skinned = qApp->property(states[i][0]);
                            Measured state = m;
                            state.fg = (skinned.isValid() ? skinned.value<QColor>() : own[i]).rgb();
                            state.ratio = Ratio(state.fg, m.bg);
                            seen.push_back({where + states[i][1], state});
                        }
                        (void)link;
                    }
                    for (const auto& [what, r] : seen) {
                        if (r.ratio < lowest[enabled]) lowest[enabled] = r.ratio, lowestWhere[enabled] = what;
                        if (r.ratio >= need) continue;
                        char line[256];
                        std::snprintf(line, sizeof line, "skin %d: %s: %.2f:1 (%s on %s), needs %.1f:1", skin,
                                      what.c_str(), r.ratio, Hex(r.fg).c_str(), Hex(r.bg).c_str(), need);
                        failures.push_back(line);
                    }
                }
                control->setEnabled(true);
            }
            h.toolkit.CloseWindow(def->name);
        }
        std::printf("skin %d: lowest enabled %.2f:1 (%s), disabled %.2f:1 (%s)\n", skin, lowest[1],
                    lowestWhere[1].c_str(), lowest[0], lowestWhere[0].c_str());
    }
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace mj::test
