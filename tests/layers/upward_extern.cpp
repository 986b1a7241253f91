// The bridge's polling window reached by declaring its global here, with no
// header: the bridge links, a layer below it does not (the symbol is left
// unresolved when the layer links on its own).
class Tfrm_fenwa;
extern Tfrm_fenwa* frm_fenwa;

bool probe_polling_window_exists()
{
    return frm_fenwa != nullptr;
}
