@echo off
rem GMT Mapstead layer layout: page start
psxy -R0/10/0/10 -JM6i -P -X1i -T -K > map.ps
makecpt -Cgray -T0/1/0.1 > gray.cpt
psbasemap -Ba2 -R0/10/0/10 -JM6i -O -K >> map.ps
rem points go above the coast
psxy pts.xy -Sc0.1i -R0/10/0/10 -JM6i -O -K >> map.ps
pscoast -Df -W1p -R0/10/0/10 -JM6i -O -K >> map.ps
rem GMT Mapstead layer layout: page end
psxy -R0/10/0/10 -JM6i -T -O >> map.ps
psconvert map.ps -Tf
rem done
