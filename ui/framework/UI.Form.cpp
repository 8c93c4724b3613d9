/*
 * Passes the parent widget to QDialog and adds nothing else.
 */
#include "ui/framework/UI.Form.h"

TYRForm::TYRForm(QWidget* AParent) : QDialog(AParent) {}
