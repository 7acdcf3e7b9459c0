#include "tabs/abouttab.h"
#include "ui_abouttab.h"

// The pages live in velquin_core, a static library: its resource object is linked into the
// program only when something refers to it, so the tab registers the pages before its
// browsers load them. Q_INIT_RESOURCE has to be used outside any namespace.
static void initAboutPages()
{
    Q_INIT_RESOURCE(resources);
}

AboutTab::AboutTab(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::AboutTab)
{
    initAboutPages();
    ui->setupUi(this);
}

AboutTab::~AboutTab()
{
    delete ui;
}
