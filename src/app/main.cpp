#include <QApplication>

#include "app/main_form.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    tobrel::TMainForm mainForm;
    mainForm.show();
    return app.exec();
}
