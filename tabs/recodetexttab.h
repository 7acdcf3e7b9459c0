#pragma once

#include "app/settingable.h"
#include "text/conversion.h"

#include <QWidget>

class QAction;
class QMenu;

namespace Ui {
class RecodeTextTab;
}

// Recodes a pasted or opened text between two charsets; every text in its panes stands for
// the windows-1251 bytes that encode it.
class RecodeTextTab : public QWidget, public Settingable
{
    Q_OBJECT

public:
    explicit RecodeTextTab(QWidget *parent = nullptr);
    ~RecodeTextTab() override;

    void setFromText(const QString &text);
    // Empties the result pane, so it never shows the result of a text no longer in the source.
    void clearResult();
    void setFromCharset(const QString &charset);

    void loadSettings(SettingsFile *settings);
    void saveSettings(SettingsFile *settings);

    Ui::RecodeTextTab *ui;
    QMenu *saveAsMenu;

signals:
    void statusUpdated(const QString &status);

private slots:
    void on_recodeButtom_clicked();
    void on_detectButton_clicked();

private:
    // Connected to the menu's triggered() in the constructor; not a slot, since no child is named
    // saveAsMenu for the connection by name to look for.
    void on_saveAsMenu_clicked(QAction *action);
};

// What a recode of the panes' text lost on its way.
struct DisplayedRecode
{
    QString text;  // the text the result pane shows
    ConversionFault notInPane;  // characters of the source pane that windows-1251 can't carry
    ConversionFault invalid;  // bytes the source charset can't decode
    ConversionFault unmappable;  // characters the target charset lacks

    bool isExact() const { return notInPane.isExact() && invalid.isExact() && unmappable.isExact(); }
};

// `text` taken as bytes in `fromCharset` and written in `toCharset`, as the panes show it.
DisplayedRecode recodeDisplayed(const QString &text, const QString &fromCharset, const QString &toCharset);
// The text alone.
QString recodeDisplayedText(const QString &text, const QString &fromCharset, const QString &toCharset);
