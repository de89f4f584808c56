#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QDBusVariant>
#include <QQmlEngine>

class AppSettings;

// The effective appearance and what the views draw with: the "themeMode" setting when it
// forces dark or light, else the desktop's colour scheme (XDG desktop portal), else the
// lightness of the application palette. Colours and text styles follow it at once.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor textBackground READ textBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor label READ label NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryLabel READ secondaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiaryLabel READ tertiaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor prominentFill READ prominentFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlFill READ controlFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor destructiveFill READ destructiveFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor destructiveText READ destructiveText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlTrack READ controlTrack NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selectedRow READ selectedRow NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hoveredRow READ hoveredRow NOTIFY appearanceChanged)
    Q_PROPERTY(QColor menuBackground READ menuBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY appearanceChanged)
    Q_PROPERTY(double disabledOpacity READ disabledOpacity CONSTANT)
    Q_PROPERTY(QColor red READ red NOTIFY appearanceChanged)
    Q_PROPERTY(QColor green READ green NOTIFY appearanceChanged)
    Q_PROPERTY(QColor gray READ gray NOTIFY appearanceChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY appearanceChanged)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY appearanceChanged)
    Q_PROPERTY(QColor blue READ blue NOTIFY appearanceChanged)
    Q_PROPERTY(QColor purple READ purple NOTIFY appearanceChanged)
    Q_PROPERTY(QColor pink READ pink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor adaptiveSurfaceColor READ adaptiveSurfaceColor NOTIFY appearanceChanged)
    Q_PROPERTY(bool isCompositing READ isCompositing NOTIFY isCompositingChanged)
    Q_PROPERTY(QColor materialSurface READ materialSurface NOTIFY materialChanged)
    Q_PROPERTY(QColor materialLabel READ materialLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor materialSecondaryLabel READ materialSecondaryLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor materialEdge READ materialEdge NOTIFY appearanceChanged)
    Q_PROPERTY(QColor materialPrimary READ materialPrimary NOTIFY appearanceChanged)
    Q_PROPERTY(QFont title READ title CONSTANT)
    Q_PROPERTY(QFont title2 READ title2 CONSTANT)
    Q_PROPERTY(QFont title3 READ title3 CONSTANT)
    Q_PROPERTY(QFont headline READ headline CONSTANT)
    Q_PROPERTY(QFont subheadline READ subheadline CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont callout READ callout CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)
    Q_PROPERTY(QFont caption2 READ caption2 CONSTANT)

public:
    enum class Scheme { Unknown, Dark, Light };

    static Theme& shared();
    static Theme* create(QQmlEngine*, QJSEngine*);

    explicit Theme(AppSettings& settings, QObject* parent = nullptr);

    bool isDark() const;
    // What the desktop asked for, as last reported by the desktop portal.
    void setDesktopScheme(Scheme scheme);

    QColor windowBackground() const;
    QColor controlBackground() const;
    // Behind text fields and the cards that hold them.
    QColor textBackground() const;
    QColor label() const;
    QColor secondaryLabel() const;
    QColor tertiaryLabel() const;
    QColor separator() const;
    QColor accent() const;
    // Words in the accent's hue (a flat button's title, a link, the chosen row's name): the
    // accent itself is under 4.5:1 on the light window and on the dark cards and menus, so words
    // take a deeper blue in light and a lighter one in dark.
    QColor accentText() const;
    // Behind white text on a filled button or a chosen segment: the accent, deep enough that
    // the text stays readable.
    QColor prominentFill() const;
    // The face of an ordinary button, an unchosen segment and a switch's knob track when off;
    // the outline around buttons and fields.
    QColor controlFill() const;
    // A button or menu entry that destroys something: red text, on a face it stays readable on
    // (the system red is under 4.5:1 on white, and on the dark button face).
    QColor destructiveFill() const;
    QColor destructiveText() const;
    // A hint that something is still missing, as text: the system orange is under 2.5:1 on the
    // light window.
    QColor warningText() const;
    QColor controlBorder() const;
    // The groove that segments sit in and a switch's track when off.
    QColor controlTrack() const;
    // A chosen and a hovered row of a list or the sidebar, laid over the surface below it.
    QColor selectedRow() const;
    QColor hoveredRow() const;
    // Menus and tool tips: lifted above the window they open over.
    QColor menuBackground() const;
    QColor placeholderText() const;
    // How far a disabled control fades, in both appearances.
    double disabledOpacity() const { return 0.4; }
    QColor red() const;
    QColor green() const;
    QColor gray() const;
    QColor orange() const;
    QColor yellow() const;
    QColor blue() const;
    QColor purple() const;
    QColor pink() const;
    // The warm surface the windows are laid on, in the effective appearance.
    QColor adaptiveSurfaceColor() const;
    // The appearance's colours for the program's few widget windows (its alerts), which the
    // widget style would otherwise draw in the desktop's palette.
    QPalette widgetPalette() const;
    // The warm surface for `appearance`: one shade for dark, the other for every other case.
    static QColor adaptiveSurfaceColor(Scheme appearance);

    QFont title() const { return font(22, QFont::Bold); }
    QFont title2() const { return font(17, QFont::Bold); }
    QFont title3() const { return font(15); }
    QFont headline() const { return font(13, QFont::DemiBold); }
    QFont subheadline() const { return font(12); }
    QFont body() const { return font(13); }
    QFont callout() const { return font(12); }
    QFont caption() const { return font(11); }
    QFont caption2() const { return font(10); }
    // A compositing manager runs: translucent pixels blend with what lies below. Without one
    // they show black, so floating panels draw opaque.
    bool isCompositing() const { return m_isCompositing; }
    void setCompositing(bool compositing);
    // The glass of floating panels, light or dark with the appearance. Opaque even where a
    // compositor could blend it: X11 blurs nothing below a window, so the text of the window
    // behind would read through a translucent pane.
    QColor materialSurface() const;
    // Text and symbols on the material surface.
    QColor materialLabel() const;
    QColor materialSecondaryLabel() const;
    // The opaque line around a panel where no compositor runs: it sets the panel apart from
    // whatever lies below, and fills the stepped rim of the window's one-bit shape in one
    // colour, so a rounded corner shows no black and no blend with it.
    QColor materialEdge() const;
    // The opaque ink that panels tint their fills and outlines with, at an opacity of their own.
    QColor materialPrimary() const;
    // Text on floating panels: antialiased in grey, as colour fringes of sub-pixel text show on
    // a surface laid over an unknown background.
    Q_INVOKABLE QFont panelFont(int pixelSize, int weight = QFont::Normal, bool italic = false) const;
    // The system's fixed-pitch font at `pixelSize`, for codes typed character by character.
    Q_INVOKABLE QFont monospaced(int pixelSize) const;

signals:
    void appearanceChanged();
    void isCompositingChanged();
    void materialChanged();

private:
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    void readDesktopScheme();
    Q_SLOT void desktopSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

    AppSettings& m_settings;
    Scheme m_desktopScheme = Scheme::Unknown;
    bool m_isCompositing = false;
};
