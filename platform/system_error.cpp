#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace qor::platform {

namespace {

QString ownWords(int err) {
  switch (err) {
    case ENOENT:
      return QString::fromUtf8("no existe el archivo o la carpeta");
    case ENOTDIR:
      return QString::fromUtf8("una parte de la ruta no es una carpeta");
    case EISDIR:
      return QString::fromUtf8("la ruta es una carpeta, no un archivo");
    case EACCES:
    case EPERM:
      return QString::fromUtf8("no hay permiso para usarlo");
    case EROFS:
      return QString::fromUtf8("el disco es de solo lectura");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return QString::fromUtf8("no queda espacio en el disco");
    case EBUSY:
    case ETXTBSY:
      return QString::fromUtf8("está ocupado por otro programa");
    case ENXIO:
    case ENODEV:
      return QString::fromUtf8("el dispositivo no está conectado");
    case EIO:
      return QString::fromUtf8("falló la lectura o escritura del dispositivo");
    case EPIPE:
      return QString::fromUtf8("el dispositivo dejó de recibir");
    case EMFILE:
    case ENFILE:
      return QString::fromUtf8("hay demasiados archivos abiertos");
    case ENAMETOOLONG:
      return QString::fromUtf8("el nombre del archivo es demasiado largo");
    case EEXIST:
      return QString::fromUtf8("el archivo ya existe");
    default:
      return QString::fromUtf8("error del sistema número %1").arg(err);
  }
}

}  // namespace

QString systemErrorText(int err) {
  return QStringLiteral("%1 (%2)").arg(ownWords(err), QString::fromLocal8Bit(std::strerror(err)));
}

}  // namespace qor::platform
