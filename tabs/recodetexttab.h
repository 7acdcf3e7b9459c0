#pragma once

#include "app/settingable.h"
#include "text/mojibake.h"

#include <QVector>
#include <QWidget>

class QAction;
class QActionGroup;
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

    // Reads a file into the source pane: in `charset` when the user chose one, else in the charset
    // detected with confidence, else in windows-1251, whose view keeps every byte so the user can
    // pick the source by hand; the status says which. The file's charset and line ends are kept
    // for saving it back. False, after saying why in the status and a box, when it can't be read.
    bool openFile(const QString &path, const QString &charset = QString());

    void loadSettings(SettingsFile *settings);
    void saveSettings(SettingsFile *settings);

    Ui::RecodeTextTab *ui;
    QMenu *saveAsMenu;
    QAction *openAction;  // Ctrl+O
    QAction *saveAction;  // Ctrl+S: the result back into the opened file
    QActionGroup *lineEndActions;  // the line ends of saved files

signals:
    void statusUpdated(const QString &status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_recodeButtom_clicked();
    void on_detectButton_clicked();
    void on_openButton_clicked();
    void saveToOpenedFile();

private:
    // How the result pane's text was made from the source pane's: read through a Western `view`
    // first when set, then the recodes in order.
    struct Recipe
    {
        QString view;
        QVector<CharsetRecode> recodes;
        bool isValid() const { return !recodes.isEmpty(); }
        bool operator==(const Recipe &other) const;
    };
    // The file last opened into the source pane, as it is saved back.
    struct OpenedFile
    {
        QString path;
        QString charset;  // a name of the save menu: "utf-8 (BOM)" for a file that began with the mark
        ConversionFault invalid;  // bytes the charset couldn't decode when it was read
    };

    // Connected to the menu's triggered() in the constructor; not a slot, since no child is named
    // saveAsMenu for the connection by name to look for.
    void on_saveAsMenu_clicked(QAction *action);

    // What "Перекодировать" does now: the repair that "Определить" found when the combos can't
    // show it, otherwise the recode the combos show.
    Recipe currentRecipe() const;
    QString makeResult(const Recipe &recipe, ShownRecode *details = nullptr) const;
    void showResult(const QString &text, const Recipe &recipe);
    // The result pane's text as it may be saved: made afresh (or after asking, when it was edited
    // by hand) when it came from another text or another recode. False when nothing may be saved;
    // the status then says why.
    bool textToSave(QString *text);
    void writeFile(const QString &path, const QString &text, const QString &charset);
    void setLineEnd(const QString &lineEnd);
    QString lineEnd() const;
    void keepRepair(const Recipe &repair);
    void dropRepair();
    void setCombo(const QString &which, const QString &charset);

    Recipe m_resultRecipe;  // how the result pane was made; invalid when typed or cleared
    bool m_sourceChanged = false;  // since the result was made
    bool m_resultEdited = false;  // by hand, since it was made
    bool m_settingPanes = false;  // the tab itself is filling a pane
    bool m_settingCombos = false;  // the tab itself is choosing in a combo
    Recipe m_repair;  // found by "Определить" but not expressible by the combos, which are then blank
    QString m_fromBeforeRepair;
    QString m_toBeforeRepair;
    OpenedFile m_opened;
    QList<QAction *> m_charsetActions;
};
