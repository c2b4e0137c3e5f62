// The one module of the client that links libmosquitto (and through it the TLS stack): loaded when the IM
// connection first opens, so that starting the client does not load them (platform/im/Mosquitto.h).
#include "platform/im/Mosquitto.h"

#include <QObject>

namespace {

kelo::im::MosquittoApi linkedApi()
{
    kelo::im::MosquittoApi api;
#define KELO_MOSQUITTO_LINKED(name) api.name = &::name;
    KELO_MOSQUITTO_FUNCTIONS(KELO_MOSQUITTO_LINKED)
#undef KELO_MOSQUITTO_LINKED
    return api;
}

class MosquittoPluginImpl : public QObject, public kelo::im::MosquittoPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloMosquittoPlugin_iid)
    Q_INTERFACES(kelo::im::MosquittoPlugin)

public:
    // Created once, by the loader, under its lock: no other thread uses libmosquitto before this returns.
    MosquittoPluginImpl() { mosquitto_lib_init(); }
    // The plugin stays loaded until the process ends; connections may still be open when this runs.
    ~MosquittoPluginImpl() override = default;

    const kelo::im::MosquittoApi &api() const override { return m_api; }

private:
    kelo::im::MosquittoApi m_api = linkedApi();
};

} // namespace

#include "MosquittoPlugin.moc"
