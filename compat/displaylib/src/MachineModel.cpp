#include "MachineModel.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "machine/MachineRoot.h"

namespace oxl {

bool LoadMachineModel(MachineModel* model) {
  *model = MachineModel();
  QFile file(QString::fromStdString(valtor::machine::MachineJsonPath().string()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QJsonParseError error{};
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
  QJsonObject root = doc.object();
  QJsonObject driver = root.value(QStringLiteral("driver")).toObject();
  model->driverVersion = driver.value(QStringLiteral("version")).toString().toStdString();
  model->driverRegistryPath = driver.value(QStringLiteral("registryPath")).toString().toStdString();
  for (const QJsonValue& v : root.value(QStringLiteral("gpus")).toArray()) {
    QJsonObject o = v.toObject();
    Gpu g;
    g.name = o.value(QStringLiteral("name")).toString().toStdString();
    g.bus = o.value(QStringLiteral("bus")).toInt();
    g.device = o.value(QStringLiteral("device")).toInt();
    g.function = o.value(QStringLiteral("function")).toInt();
    g.vendorId = o.value(QStringLiteral("vendorId")).toInt();
    g.memoryMiB = o.value(QStringLiteral("memoryMiB")).toInt();
    model->gpus.push_back(g);
  }
  return true;
}

}  // namespace oxl
