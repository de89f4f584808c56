/*
 * Decides whether the program looks dark or light, and derives its colours, widget palette and
 * material tones from that answer. isDark() weighs the user's setting, then the scheme the desktop
 * portal reported, then the application palette. The portal's first reply and its later change
 * signals both pass through schemeFromPortal() into setDesktopScheme(), which announces a change.
 * The colours are worked out on each call and not stored, so whoever holds one must read it again
 * after appearanceChanged or materialChanged.
 */
#include "theme/Theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <utility>

#include "models/AppSettings.h"

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal's color-scheme: 1 prefers dark, 2 prefers light, 0 states no preference.
Theme::Scheme schemeFromPortal(const QVariant& value)
{
    QVariant unwrapped = value;
    // The value may arrive inside one or more D-Bus variants, so layers are peeled off until
    // something else is left. Reading the number from a wrapper would give 0 and lose the
    // preference.
    while (unwrapped.canConvert<QDBusVariant>() && unwrapped.userType() == qMetaTypeId<QDBusVariant>())
        unwrapped = unwrapped.value<QDBusVariant>().variant();
    switch (unwrapped.toUInt()) {
    case 1:
        return Theme::Scheme::Dark;
    case 2:
        return Theme::Scheme::Light;
    // Also reached by a value that is not a number, since toUInt() then gives 0.
    default:
        return Theme::Scheme::Unknown;
    }
}

QColor pick(bool dark, QRgb darkColor, QRgb lightColor)
{
    // The numbers are 0xAARRGGBB, and fromRgba() keeps the alpha that QColor's plain QRgb
    // constructor would drop: 0xd9ffffff is white at 217 of 255, about 85%.
    return QColor::fromRgba(dark ? darkColor : lightColor);
}

} // namespace

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    Theme* theme = &shared();
    // The object is shared with C++ code, so the QML engine must not delete it when the engine
    // goes.
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

Theme::Theme(AppSettings& settings, QObject* parent) : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &AppSettings::themeModeChanged, this, &Theme::appearanceChanged);
    // Appearance and compositing changes both lead to materialChanged, so a user of the material
    // tones needs only that signal. A new theme mode reaches it in two steps, through
    // appearanceChanged.
    connect(this, &Theme::appearanceChanged, this, &Theme::materialChanged);
    connect(this, &Theme::isCompositingChanged, this, &Theme::materialChanged);
    readDesktopScheme();
}

bool Theme::isDark() const
{
    // An explicit choice by the user returns here and hides whatever the desktop says; only System
    // goes on to the tests below.
    switch (m_settings.themeMode()) {
    case ThemeMode::Dark:
        return true;
    case ThemeMode::Light:
        return false;
    case ThemeMode::System:
        break;
    }
    if (m_desktopScheme != Scheme::Unknown)
        return m_desktopScheme == Scheme::Dark;
    // Reached while the portal has stated no preference or has not answered. Lightness runs from 0
    // to 255, so a window colour in the lower half counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void Theme::setDesktopScheme(Scheme scheme)
{
    // The portal may repeat a value already held; stopping here spares the listeners a needless
    // refresh. A real change is announced even while a fixed theme mode keeps isDark() the same.
    if (scheme == m_desktopScheme)
        return;
    m_desktopScheme = scheme;
    emit appearanceChanged();
}

QColor Theme::windowBackground() const { return pick(isDark(), 0xff1e1e1e, 0xffececec); }
// In dark, cards and fields are lifted clearly above the warm surface and the window they lie
// on; the secondary text is dark enough in light to stay readable on every surface.
QColor Theme::controlBackground() const { return pick(isDark(), 0xff2c2c2e, 0xffffffff); }
QColor Theme::textBackground() const { return pick(isDark(), 0xff32312f, 0xffffffff); }
QColor Theme::label() const { return pick(isDark(), 0xd9ffffff, 0xd9000000); }
QColor Theme::secondaryLabel() const { return pick(isDark(), 0x99ffffff, 0x9a000000); }
QColor Theme::tertiaryLabel() const { return pick(isDark(), 0x40ffffff, 0x40000000); }
QColor Theme::separator() const { return pick(isDark(), 0x1affffff, 0x1a000000); }
QColor Theme::accent() const { return pick(isDark(), 0xff0a84ff, 0xff007aff); }
QColor Theme::accentText() const { return pick(isDark(), 0xff78baff, 0xff0056b3); }
// The same in both appearances, as is the white that widgetPalette() puts on it for selected text.
QColor Theme::prominentFill() const { return QColor::fromRgb(0x0060c8); }
QColor Theme::controlFill() const { return pick(isDark(), 0xff505052, 0xffffffff); }
QColor Theme::destructiveFill() const { return pick(isDark(), 0xff2c2c2e, 0xffffffff); }
QColor Theme::destructiveText() const { return pick(isDark(), 0xffff8a80, 0xffc41e16); }
QColor Theme::warningText() const { return pick(isDark(), 0xffff9f0a, 0xffa84b00); }
QColor Theme::controlBorder() const { return pick(isDark(), 0x24ffffff, 0x38000000); }
QColor Theme::controlTrack() const { return pick(isDark(), 0x1fffffff, 0x17000000); }
QColor Theme::selectedRow() const { return pick(isDark(), 0x2effffff, 0x17000000); }
QColor Theme::hoveredRow() const { return pick(isDark(), 0x14ffffff, 0x0c000000); }
QColor Theme::menuBackground() const { return pick(isDark(), 0xff353537, 0xffffffff); }
QColor Theme::placeholderText() const { return pick(isDark(), 0x73ffffff, 0x73000000); }
QColor Theme::red() const { return pick(isDark(), 0xffff453a, 0xffff3b30); }
QColor Theme::green() const { return pick(isDark(), 0xff32d74b, 0xff34c759); }
QColor Theme::gray() const { return QColor::fromRgba(0xff8e8e93); }
QColor Theme::orange() const { return pick(isDark(), 0xffff9f0a, 0xffff9500); }
QColor Theme::yellow() const { return pick(isDark(), 0xffffd60a, 0xffffcc00); }
QColor Theme::blue() const { return pick(isDark(), 0xff0a84ff, 0xff007aff); }
QColor Theme::purple() const { return pick(isDark(), 0xffbf5af2, 0xffaf52de); }
QColor Theme::pink() const { return pick(isDark(), 0xffff375f, 0xffff2d55); }

QColor Theme::adaptiveSurfaceColor() const
{
    return adaptiveSurfaceColor(isDark() ? Scheme::Dark : Scheme::Light);
}

QPalette Theme::widgetPalette() const
{
    // From the face of a button and the window, the style derives its bevels and outlines.
    QPalette palette(controlFill(), windowBackground());
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
        palette.setColor(role, label());
    // Must follow the loop above: setColor() without a group writes all groups, and would
    // overwrite these disabled colours if it came later.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, tertiaryLabel());
    palette.setColor(QPalette::Base, textBackground());
    palette.setColor(QPalette::AlternateBase, controlBackground());
    palette.setColor(QPalette::ToolTipBase, menuBackground());
    palette.setColor(QPalette::PlaceholderText, placeholderText());
    palette.setColor(QPalette::Highlight, prominentFill());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, accentText());
    return palette;
}

QColor Theme::adaptiveSurfaceColor(Scheme appearance)
{
    // Anything but Dark, Unknown included, gets the light surface. The appearance is passed in, so
    // a caller can ask for either one whatever isDark() says.
    if (appearance == Scheme::Dark)
        return QColor::fromRgbF(0.13f, 0.125f, 0.12f, 1.0f);
    return QColor::fromRgbF(0.96f, 0.96f, 0.95f, 1.0f);
}

QFont Theme::font(int pixelSize, QFont::Weight weight)
{
    // Starts from the application's font, so the family stays the user's and only size and weight
    // are replaced. The size is in pixels, not points.
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont Theme::monospaced(int pixelSize) const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// Asked once, without waiting: a desktop without the portal keeps the palette's answer.
void Theme::readDesktopScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the value is read, so a change made between the two is not missed. The
    // slot is found by its written signature, which must stay in step with the declaration of
    // desktopSettingChanged().
    bus.connect(portalService, portalPath, portalSettings, QStringLiteral("SettingChanged"), this,
                SLOT(desktopSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    // The watcher is a child of the theme, and the theme is also the context of the connection, so
    // a reply that comes after the theme is gone calls nothing.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        // An error leaves the scheme as it was: Unknown, unless a change signal has already set
        // it.
        if (!reply.isError())
            setDesktopScheme(schemeFromPortal(reply.value()));
        // Deleted later rather than at once, because the watcher is still emitting the signal that
        // runs this lambda.
        call->deleteLater();
    });
}

void Theme::desktopSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal reports changes of other settings too, so both group and key have to match before
    // the value is read as a scheme.
    if (group == appearanceGroup && key == colorSchemeKey)
        setDesktopScheme(schemeFromPortal(value.variant()));
}

void Theme::setCompositing(bool compositing)
{
    // exchange() stores the new value and returns the old one, so listeners already see the new
    // state when the signal reaches them, and setting the same value again emits nothing.
    if (std::exchange(m_isCompositing, compositing) != compositing)
        emit isCompositingChanged();
}

QColor Theme::materialSurface() const { return pick(isDark(), 0xff26262a, 0xfff6f6f6); }

// Darker than the general secondary label, so that small text keeps 4.5:1 on the glass.
QColor Theme::materialLabel() const { return pick(isDark(), 0xebffffff, 0xe0000000); }
QColor Theme::materialSecondaryLabel() const { return pick(isDark(), 0xa6ffffff, 0xa0000000); }
QColor Theme::materialPrimary() const { return pick(isDark(), 0xffffffff, 0xff000000); }
// Opaque in both appearances, unlike controlBorder(), so the edge does not take on the colour of
// what lies behind it.
QColor Theme::materialEdge() const { return pick(isDark(), 0xff5c5c62, 0xffaeaeb4); }

QFont Theme::panelFont(int pixelSize, int weight, bool italic) const
{
    // The weight comes as a plain number and is cast unchecked, so it must lie on Qt's scale of 1
    // to 1000, where 400 is normal.
    QFont panel = font(pixelSize, QFont::Weight(weight));
    panel.setItalic(italic);
    // Adds the flag to the strategy the font already has instead of replacing it. Text is then
    // smoothed without coloured subpixels, which depend on a known opaque background.
    panel.setStyleStrategy(QFont::StyleStrategy(panel.styleStrategy() | QFont::NoSubpixelAntialias));
    return panel;
}
