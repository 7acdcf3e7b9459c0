/*
 * Gathers the recode-files tab's form widgets that the tests drive, each looked up by its object
 * name. It sorts them into the controls a running loop must keep disabled and the ones that stay
 * usable. Constructing it needs a tab whose form holds every named widget, because formWidget ends
 * the whole test run at the first missing one.
 */
#pragma once

#include "testsupport/testsupport.h"
#include "widgets/mylistview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace testsupport {

// The widgets of the recode-files tab's form that the tests drive, found by their object names.
struct RecodeFilesForm
{
    // Members are initialised in declaration order, which this list follows. Only pointers into
    // the tab are kept, so the tab must outlive the form.
    explicit RecodeFilesForm(QWidget &tab)
        : pathEdit(formWidget<QLineEdit>(tab, "pathEdit"))
        , maskEdit(formWidget<QLineEdit>(tab, "maskEdit"))
        , selectPathButton(formWidget<QPushButton>(tab, "selectPathButton"))
        , findButton(formWidget<QPushButton>(tab, "findButton"))
        , stopButton(formWidget<QPushButton>(tab, "stopButton"))
        , clearListButton(formWidget<QPushButton>(tab, "clearListButton"))
        , recodeButton(formWidget<QPushButton>(tab, "recodeButton"))
        , searchHiddenCheckbox(formWidget<QCheckBox>(tab, "searchHiddenCheckbox"))
        , saveOriginalCheckbox(formWidget<QCheckBox>(tab, "saveOriginalCheckbox"))
        , fromCharsetCombo(formWidget<QComboBox>(tab, "fromCharsetCombo"))
        , saveCharsetCombo(formWidget<QComboBox>(tab, "saveCharsetCombo"))
        , originExtensionCombo(formWidget<QComboBox>(tab, "originExtensionCombo"))
        , filesList(formWidget<MyListView>(tab, "filesList"))
    {
    }

    // Controls that a running loop must keep disabled, and the ones that stay usable.
    QList<QWidget *> workingControls() const
    {
        // Adds the two charset combos, the save-original checkbox, the origin-extension combo and
        // the recode button to the find, clear and list controls. stopButton is in neither list.
        return {findButton,           clearListButton,      filesList,   fromCharsetCombo, saveCharsetCombo,
                saveOriginalCheckbox, originExtensionCombo, recodeButton};
    }
    QList<QWidget *> alwaysUsable() const { return {pathEdit, maskEdit, selectPathButton, searchHiddenCheckbox}; }

    QLineEdit *pathEdit;
    QLineEdit *maskEdit;
    QPushButton *selectPathButton;
    QPushButton *findButton;
    QPushButton *stopButton;
    QPushButton *clearListButton;
    QPushButton *recodeButton;
    QCheckBox *searchHiddenCheckbox;
    QCheckBox *saveOriginalCheckbox;
    QComboBox *fromCharsetCombo;
    QComboBox *saveCharsetCombo;
    QComboBox *originExtensionCombo;
    MyListView *filesList;
};

}  // namespace testsupport
