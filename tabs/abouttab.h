#pragma once

#include <QWidget>

namespace Ui {
class AboutTab;
}

// Shows the two pages compiled into the program: general information and the change history.
class AboutTab : public QWidget
{
    Q_OBJECT

public:
    explicit AboutTab(QWidget *parent = nullptr);
    ~AboutTab() override;

    Ui::AboutTab *ui;
};
