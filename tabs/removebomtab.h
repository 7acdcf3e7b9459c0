#pragma once

#include "widgets/filelisttab.h"

namespace Ui {
class RemoveBomTab;
}

// Lists the files that begin with the UTF-8 byte-order mark and strips the mark from each of
// them, logging every file's outcome; files that failed stay listed.
class RemoveBomTab : public FileListTab
{
    Q_OBJECT

public:
    explicit RemoveBomTab(QWidget *parent = nullptr);
    ~RemoveBomTab() override;

    void loadSettings(SettingsFile *settings);
    void saveSettings(SettingsFile *settings);

    Ui::RemoveBomTab *ui;

private slots:
    void on_removeBomButton_clicked();

protected:
    bool acceptsFile(const QString &path) const override;
    QString doubleClickCharset(const QString &path) const override;
    QString startButtonText(int files) const override;
};
