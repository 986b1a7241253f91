# Fenwa plugin texts: Polski
# key=value, one entry a line; the value runs to the end of the line.
# btn_options.hint is followed directly by the exchange folder path,
# so it ends in a separator and a space.
btn_on=Synchronizuj z Fenwą
btn_on.hint=Włącz lub wyłącz wymianę modelu i zaznaczenia z Fenwą
btn_options=Folder wymiany
btn_options.hint=Folder współdzielony z Fenwą: 
