import QtQuick 2.3
import QtQuick.Controls 1.2
import QkQml 1.0

QuickNumberAnimation {
    defaultDuration: 500
}
