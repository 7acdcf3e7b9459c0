// A text source that includes what the text library must not: each line is one way in.
#include "../widgets/dialogs.h"
#include "app/apppaths.h"
#include "text/appglobals.h"
#include "ui_mainwindow.h"
#include <QString>
#include <QWidget>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <qpixmap.h>
