# Fenwa plugin texts: Español
# key=value, one entry a line; the value runs to the end of the line.
# btn_options.hint is followed directly by the exchange folder path,
# so it ends in a separator and a space.
btn_on=Sincronizar con Fenwa
btn_on.hint=Activar o desactivar el intercambio del modelo y la selección con Fenwa
btn_options=Carpeta de intercambio
btn_options.hint=Carpeta compartida con Fenwa: 
