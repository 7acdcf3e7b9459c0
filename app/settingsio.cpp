/*
 * Restores saved widget state from QSettings, using the widget's current value as each read's
 * default.
 */
#include "app/settingsio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

void restoreComboItem(QSettings &settings, const QString &key, QComboBox *combo)
{
    const QString text = settings.value(key, combo->currentText()).toString();
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void restoreComboText(QSettings &settings, const QString &key, QComboBox *combo)
{
    // On a non-editable combo, Qt's setCurrentText only selects an item with that exact text and
    // otherwise leaves the selection.
    combo->setCurrentText(settings.value(key, combo->currentText()).toString());
}

void restoreLineEdit(QSettings &settings, const QString &key, QLineEdit *edit)
{
    edit->setText(settings.value(key, edit->text()).toString());
}

void restoreCheckBox(QSettings &settings, const QString &key, QCheckBox *box)
{
    box->setChecked(settings.value(key, box->isChecked()).toBool());
}
