#pragma once

#include "testsupport/testsupport.h"
#include "widgets/mylistview.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QWidget>

namespace testsupport {

// The shared file-list panel's widgets in either batch tab's form, found by their object names
// (both forms name them alike), with the tab's own controls that a running loop disables too.
struct PanelForm
{
    PanelForm(QWidget &tab, const QList<const char *> &tabWorkingControls)
        : pathEdit(formWidget<QLineEdit>(tab, "pathEdit"))
        , maskEdit(formWidget<QLineEdit>(tab, "maskEdit"))
        , selectPathButton(formWidget<QPushButton>(tab, "selectPathButton"))
        , findButton(formWidget<QPushButton>(tab, "findButton"))
        , stopButton(formWidget<QPushButton>(tab, "stopButton"))
        , clearListButton(formWidget<QPushButton>(tab, "clearListButton"))
        , searchHiddenCheckbox(formWidget<QCheckBox>(tab, "searchHiddenCheckbox"))
        , filesList(formWidget<MyListView>(tab, "filesList"))
    {
        for (const char *name : tabWorkingControls)
            m_tabWorkingControls.append(formWidget<QWidget>(tab, name));
    }

    // Controls that a running loop must keep disabled, and the ones that stay usable.
    QList<QWidget *> workingControls() const
    {
        return QList<QWidget *>{findButton, clearListButton, filesList} + m_tabWorkingControls;
    }
    QList<QWidget *> alwaysUsable() const { return {pathEdit, maskEdit, selectPathButton, searchHiddenCheckbox}; }

    QLineEdit *pathEdit;
    QLineEdit *maskEdit;
    QPushButton *selectPathButton;
    QPushButton *findButton;
    QPushButton *stopButton;
    QPushButton *clearListButton;
    QCheckBox *searchHiddenCheckbox;
    MyListView *filesList;

private:
    QList<QWidget *> m_tabWorkingControls;
};

}  // namespace testsupport
