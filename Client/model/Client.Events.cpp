// The program's subscriber list for the two events of its client object: the server ended the
// connection, and a server message for the user.
#include "Client/model/Client.Events.h"

void TYRClientNotifier::DoClientConnectionTerminated(TObject* AClient, const QString& ADescription) {
    Deliver<IOnClientConnectionTerminated>(GetCount(), [&](IOnClientConnectionTerminated* ASync) {
        ASync->OnClientConnectionTerminated(AClient, ADescription);
    });
}

void TYRClientNotifier::DoServerMessageNotification(TObject* AClient, const QString& AMessage, IParameters* AParams) {
    Deliver<IOnServerMessageNotification>(GetCount(), [&](IOnServerMessageNotification* ASync) {
        ASync->OnServerMessageNotification(AClient, AMessage, AParams);
    });
}
