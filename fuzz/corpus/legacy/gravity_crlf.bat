@echo off
rem Gravity map of a test basin
:: colours first
# another comment style

gmt makecpt -Chaxby -T-120/0/10 -Z > grav.cpt
echo -98.5 35.0 Basin > labels.txt
  gmt.exe GRDIMAGE.exe "ok.grd"   -R0/5/30/35 -JM15c ^  
    -B2 -Cgrav.cpt -K > map.ps
gmt pscoast -R -J -W0.5p -O -K >> map.ps	
REM   keep the coast thin
echo 1 2 Hello | gmt pstext -R -J -F+f12p -O -K >> map.ps
gmt psxy "my points.txt" -R -J -Sc0.2c -O -K >>map.ps
gmt psscale -Cgrav.cpt -D8c/-1c/10c/0.4ch -O >> map.ps

:: done
