# Fenwa plugin texts: Čeština
# key=value, one entry a line; the value runs to the end of the line.
# btn_options.hint is followed directly by the exchange folder path,
# so it ends in a separator and a space.
btn_on=Synchronizovat s Fenwou
btn_on.hint=Zapnout nebo vypnout výměnu modelu a výběru s Fenwou
btn_options=Složka pro výměnu
btn_options.hint=Složka sdílená s Fenwou: 
