#pragma once

#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSettings;

// Reading a key always passes the widget's current state as the default, so a missing key
// changes nothing.

// Selects the item whose text equals the stored text exactly; no match keeps the selection.
void restoreComboItem(QSettings &settings, const QString &key, QComboBox *combo);
// Puts the stored text into an editable combo's field, whether or not it is one of the items.
void restoreComboText(QSettings &settings, const QString &key, QComboBox *combo);
void restoreLineEdit(QSettings &settings, const QString &key, QLineEdit *edit);
void restoreCheckBox(QSettings &settings, const QString &key, QCheckBox *box);
