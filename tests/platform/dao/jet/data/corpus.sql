-- Every SQL text the program builds, reconstructed with sample values where it concatenates them.
-- Entry: "-- id:" (stable), "-- tables:" (the tables it reads or writes), optional "-- out-of-scope:"
-- with the reason, then the statement up to a blank line.

-- id: helpers.count_records
-- tables: Echeance
Select Count(*) from [Echeance]

-- id: helpers.empty_existing_table
-- tables: TmpExport
DELETE * FROM TmpExport

-- id: link.sqlliste_plancp
-- tables: PlanCp
Select Plancp.Compte,PlanCp.Nom from PlanCp

-- id: link.sqlliste_client_facnom
-- tables: Client
Select Client.Code,Client.FacNom from Client

-- id: link.sqlliste_client_nom
-- tables: Client
Select Client.Code,Client.Nom from Client

-- id: link.sqlliste_client_nom_blank
-- tables: Client
Select Client.Code, Client.Nom from Client

-- id: link.sqlliste_clientdef
-- tables: ClientDef
Select ClientDef.Code,ClientDef.Nom from ClientDef

-- id: link.sqlliste_fournisseur
-- tables: Fournisseur
Select Fournisseur.Code,Fournisseur.Nom from Fournisseur

-- id: link.sqlliste_fournisseur_blank
-- tables: Fournisseur
Select Fournisseur.Code, Fournisseur.Nom from Fournisseur

-- id: link.spec_devise_ecrent
-- tables: Ecrent
Select Top 1 Devise from Ecrent Where ecrent.piece='F2026-0012'

-- id: link.sqlselect_ecritures
-- tables: Ecritures
Select Ecritures.reference,Ecritures.piece,Ecritures.Compte,Ecritures.date,Ecritures.Montant,Ecritures.DevMontant,Ecritures.Journal,Ecritures.Numero from Ecritures  WHERE Ecritures.piece = 'F2026-0012'

-- id: link.contracts_invoices
-- tables: EnteteFacture
Select entetefacture.Code,entetefacture.Client,enteteFacture.nom,entetefacture.date,entetefacture.NetApayer from entetefacture  WHERE  entetefacture.EcheanceCreeDansFondra <> 0 And ((entetefacture.type = 'A' AND enteteFacture.NetApayer<0) or (entetefacture.type = 'F' AND enteteFacture.NetApayer>0))

-- id: link.sales_invoices
-- tables: Facture
Select Facture.Code,Facture.CodeClient,Facture.nom,Facture.Date,Facture.NetApayer from Facture  WHERE  Facture.EcheanceCreeDansFondra <> 0 And ((Facture.Avoir = -1 AND Facture.NetAPayer<0) or (Facture.Avoir = 0 AND Facture.NetAPayer>0))

-- id: link.supplier_invoices
-- tables: FactureFour
Select Facturefour.Code,Facturefour.CodeFou,Facturefour.date,Facturefour.NetAPayer from Facturefour  WHERE  FactureFour.EcheanceCreeDansFondra <> 0 And ((Facturefour.Avoir = -1 AND Facturefour.NetAPayer<0) or (Facturefour.Avoir = 0 AND Facturefour.NetAPayer>0))

-- id: link.quotes
-- tables: Devis
SELECT Devis.Code,Devis.CodeClient,Devis.nom,Devis.date,Devis.NetAPayer  FROM Devis WHERE  Devis.EcheanceCreeDansFondra <> 0

-- id: link.supplier_orders
-- tables: CmdFou
SELECT CmdFou.Code,CmdFou.CodeFou,CmdFou.date,CmdFou.NetAPayer  FROM CmdFou WHERE  CmdFou.EcheanceCreeDansFondra <> 0

-- id: link.settled_due_dates_of_app
-- tables: Echeance
Select * from Echeance where Echeance.MontantRglDev <> 0 AND TypeTiers = 'C' and Provapp = 'V'

-- id: link.settled_due_dates_no_app
-- tables: Echeance
Select * from Echeance where Echeance.MontantRglDev <> 0 AND TypeTiers = 'C'

-- id: link.delete_saved_views
-- tables: SysVues
Delete * from sysvues where ((typevue = 'LECHC') or (typevue = 'LECHF') or (typevue = 'LRGLC') or (typevue = 'LRGLF'))

-- id: link.open_due_dates_of_party
-- tables: Echeance
Select * From Echeance WHERE (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND Echeance.Typetiers = 'C' AND Echeance.Code = 'DUPONT' Order by TypeTiers,Code,Compte,DateE

-- id: link.open_due_dates_all
-- tables: Echeance
Select * From Echeance WHERE (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  Order by TypeTiers,Code,Compte,DateE

-- id: link.payments_grouped_customer_remitted
-- tables: Reglement, Lien, Echeance
SELECT IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) As ProvFichier,IIF(Lien.Numrgl <> 0, Echeance.NumGest, Reglement.NumGest) as NumDoc,Sum(IIF(Lien.NumRgl<>0 , (IIF(Reglement.FlAvoir=0,Lien.MontantRgl,-Lien.MontantRgl)),Reglement.MontantDev)) as Mt FROM Reglement LEFT JOIN (Lien LEFT JOIN Echeance ON Lien.NumEch=Echeance.NumEch ) ON Reglement.Numrgl=Lien.NumRgl WHERE  Reglement.Typetiers = 'C' and Reglement.ProvFic <> 'R' AND Reglement.ProvApp= 'V' AND Reglement.FlImpaye = 0  AND Reglement.DateR  between # 01/01/2026# AND #12/31/2026# AND Reglement.Code ='DUPONT' AND ( ( (Reglement.Modep ='E' OR Reglement.Modep ='V' OR Reglement.Flavoir = -1  OR Reglement.Modep ='B') OR  (Reglement.NumRemise<>0 AND Reglement.Modep<>'E'AND Reglement.Modep<>'V' AND Reglement.Modep <>'B' AND (Lien.Numrgl<>0 or reglement.flacompte))))  GROUP BY  IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic), IIF(Lien.Numrgl <> 0 ,Echeance.NumGest,Reglement.NumGest) ORDER BY  IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) , IIF(Lien.Numrgl <> 0 ,Echeance.NumGest,Reglement.NumGest)

-- id: link.payments_detail_customer
-- tables: Reglement, Lien, Echeance
SELECT IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) As ProvFichier,IIF(Lien.Numrgl <> 0, Echeance.NumEcr, Reglement.NumEcr) as NumDoc,IIF(Reglement.Modep='E' or Reglement.FlAcompte<>0 ,Reglement.DateR, Reglement.DateE) AS DateReelle,IIF(Lien.NumRgl<>0 , (IIF(Reglement.FlAvoir=0,Lien.MontantRgl,-Lien.MontantRgl)),Reglement.MontantDev) as Mt,Reglement.CodeDevise as Devise FROM Reglement LEFT JOIN (Lien LEFT JOIN Echeance ON Lien.NumEch=Echeance.NumEch ) ON Reglement.Numrgl=Lien.NumRgl WHERE  Reglement.Typetiers = 'C' and Reglement.ProvFic <> 'R' AND Reglement.ProvApp= 'C' AND Reglement.FlImpaye = 0  AND IIF(Reglement.Modep='E' or Reglement.FlAcompte<>0 ,Reglement.DateR, Reglement.DateE) between # 01/01/2026# AND #12/31/2026# AND Reglement.Compte ='411DUP' AND ( ( (Reglement.Modep ='E' OR Reglement.Modep ='V' OR Reglement.Flavoir = -1 ) OR  (Lien.Numrgl<>0 or reglement.flacompte)))  ORDER BY  IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) , IIF(Lien.Numrgl <> 0 ,Echeance.NumEcr,Reglement.NumEcr)

-- id: link.payments_detail_supplier_remitted
-- tables: Reglement, Lien, Echeance
SELECT IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) As ProvFichier,IIF(Lien.Numrgl <> 0, Echeance.NumGest, Reglement.NumGest) as NumDoc,Reglement.DateR AS DateReelle,IIF(Lien.NumRgl<>0 , (IIF(Reglement.FlAvoir=0,Lien.MontantRgl,-Lien.MontantRgl)),Reglement.MontantDev) as Mt,Reglement.CodeDevise as Devise FROM Reglement LEFT JOIN (Lien LEFT JOIN Echeance ON Lien.NumEch=Echeance.NumEch ) ON Reglement.Numrgl=Lien.NumRgl WHERE  Reglement.Typetiers = 'F' and Reglement.ProvFic <> 'R' AND Reglement.ProvApp= 'A' AND Reglement.FlImpaye = 0  AND ( ( (Reglement.Modep <>'V') OR  (Reglement.NumRemise<>0 AND Reglement.Modep = 'V' AND (Lien.Numrgl<>0 or reglement.flacompte))))  ORDER BY  IIF(Lien.NumRgl <> 0, Echeance.ProvFic, Reglement.ProvFic) , IIF(Lien.Numrgl <> 0 ,Echeance.NumGest,Reglement.NumGest)

-- id: link.collections_of_party
-- tables: Reglement, Echeance, Lien
SELECT  Echeance.DateP, Echeance.DateE, Reglement.DateE as DateEnc,Reglement.Modep,Reglement.numRemise FROM Reglement INNER JOIN (Echeance INNER JOIN Lien ON Echeance.NumEch = Lien.NumEch) ON Reglement.NumRgl = Lien.NumRgl WHERE  (Reglement.DateR between #01/01/2026# AND #12/31/2026#) and  Reglement.Typetiers = 'C' AND Reglement.ProvApp= 'V' AND Reglement.Code ='DUPONT'

-- id: link.unpaid_count
-- tables: Reglement
SELECT Reglement.* From Reglement Where Reglement.Flimpaye <> 0 And Reglement.DateR between#01/01/2026# AND #12/31/2026# AND Reglement.Typetiers = 'C' AND Reglement.ProvApp= 'V' AND Reglement.Code ='DUPONT'

-- id: link.last_payment_date
-- tables: Reglement
SELECT TOP 1 Reglement.* From Reglement  WHERE Reglement.Typetiers = 'C' AND Reglement.ProvApp= 'V' AND Reglement.Compte ='411DUP' And Reglement.DateR between#01/01/2026# AND #12/31/2026# Order By Reglement.DATER DESC

-- id: link.down_payment_exists
-- tables: Reglement
SELECT reglement.* FROM reglement WHERE reglement.provapp = 'V' AND reglement.provfic = 'FAC' AND reglement.typetiers = 'C' AND reglement.numgest = '12' AND reglement.flacompte = true 

-- id: link.settled_by_document_number
-- tables: Echeance
Select * from Echeance where Echeance.MontantRglDev <> 0 AND TypeTiers = 'C' and Provapp = 'V' AND ProvFic = 'FAC' AND Numgest = 'F2026-001' ORDER BY TypeTiers,ProvFic,NumGest 

-- id: link.settled_by_entry_number
-- tables: Echeance
Select * from Echeance where Echeance.MontantRglDev <> 0 AND TypeTiers = 'C' and Provapp = 'C' AND ProvFic = 'E' AND NumEcr = 1205 AND NumEch = 12 ORDER BY TypeTiers,ProvFic,NumEcr 

-- id: link.accounting_entries_customers
-- tables: Ecritures
Select Ecritures.reference,Ecritures.piece,Ecritures.Compte,Ecritures.date,Ecritures.Montant,Ecritures.DevMontant,Ecritures.Journal,Ecritures.Numero from Ecritures  WHERE Ecritures.compte like '41*' and (Ecritures.sens * ecritures.Signe) =1 and Reference<>"" 

-- id: link.accounting_entries_suppliers
-- tables: Ecritures
Select Ecritures.reference,Ecritures.piece,Ecritures.Compte,Ecritures.date,Ecritures.Montant,Ecritures.DevMontant,Ecritures.Journal,Ecritures.Numero from Ecritures  WHERE Ecritures.compte like '40*' and (Ecritures.sens * ecritures.Signe) =-1 and Reference<>"" 

-- id: app.remove_user_rights
-- tables: Sysutil
DELETE FROM Sysutil;

-- id: business.chart_of_accounts_both
-- tables: PlanCp
Select Plancp.Compte,PlanCp.Nom from PlanCp WHERE Plancp.Compte like '40*' or Plancp.Compte like '41*'

-- id: business.chart_of_accounts_customers
-- tables: PlanCp
Select Plancp.Compte,PlanCp.Nom from PlanCp WHERE PlanCP.Compte like '41*'

-- id: receivables.payment_list_boxes
-- tables: Reglement
SELECT Reglement.DateR,Reglement.NumRgl FROM Reglement WHERE (Reglement.TypeTiers = 'C') and (((reglement.flacompte = -1) and (Reglement.TypeTiers = 'C')) )

-- id: receivables.letter_selection_of_run
-- tables: Echeance
SELECT * FROM Echeance WHERE (Echeance.Numech = 5) OR (Echeance.Numech = 7)  ORDER BY Echeance.Compte, Echeance.Datee

-- id: editions.account_filter
-- tables: Echeance
SELECT * FROM Echeance WHERE Compte like '41*'

-- id: business.accounting_journals_list
-- tables: Journaux
select Journaux.Code,journaux.Nom from journaux  order by journaux.nom

-- id: business.accounting_journals_filtered
-- tables: Journaux
select Journaux.Code,journaux.Nom from journaux where Journaux.Type like 'B*' order by journaux.nom

-- id: business.list_exports
-- tables: EXPORT
SELECT EXPORT.Nom,EXPORT.Table,EXPORT.TypeExport FROM EXPORT ORDER BY EXPORT.Nom

-- id: business.list_usual_banks
-- tables: BqUsuelle
SELECT BqUsuelle.Code,BqUsuelle.Nom FROM BqUsuelle ORDER BY BqUsuelle.Nom;

-- id: business.list_currencies
-- tables: DeviseE
SELECT DeviseE.Code,DeviseE.Nom FROM DeviseE ORDER BY DeviseE.Nom

-- id: business.list_journals
-- tables: Journaux
SELECT Journaux.Code,Journaux.Nom,Journaux.FlCaisse,journaux.Cmpt FROM Journaux ORDER BY Journaux.Nom;

-- id: business.list_due_dates
-- tables: Echeance
SELECT Echeance.DateE,Echeance.RefDoc,Echeance.Code,Echeance.Compte,Echeance.DateP,Echeance.Libelle,Echeance.MontantDev,Echeance.MontantRglDev,Echeance.MontantInteret,Echeance.ProvApp,Echeance.ProvFic,Echeance.NumEch,Echeance.TypeTiers FROM Echeance ORDER BY Echeance.TypeTiers,Echeance.DateE,Echeance.RefDoc

-- id: business.list_payments
-- tables: Reglement
SELECT Reglement.DateR,Reglement.DateE,Reglement.RefDoc,Reglement.Code,Reglement.Compte,Reglement.Libelle,Reglement.MontantDev,Reglement.MontantPointe,Reglement.NumRgl,Reglement.TypeTiers , IIF(Reglement.FlAvoir=0,Reglement.Montantdev,-Reglement.Montantdev) as MontantSigne FROM Reglement ORDER BY Reglement.TypeTiers,Reglement.DateR,Reglement.RefDoc

-- id: business.list_remittances
-- tables: Remise
SELECT Remise.Numero,Remise.Date,Remise.ModeP,Remise.Montant FROM Remise ORDER BY Remise.Numero;

-- id: business.calendar_clear_forced
-- tables: JFeriesForces
Delete * From JFeriesForces

-- id: business.calendar_clear_weekly
-- tables: JFeriesHebdo
Delete * From JFeriesHebdo

-- id: receivables.discount_differences_delete
-- tables: ecartescompte
Delete * from ecartescompte where numrgl = 125

-- id: receivables.due_date_mode
-- tables: Echeance
Select ModeP From Echeance Where NumEch = 12

-- id: receivables.document_spread_by_number
-- tables: Echeance
Select Sum(MontantInteret) as MtInteret, Sum(Echeance.MontantDev) as reparti From Echeance Where Typetiers = 'C' AND Echeance.ProvApp = 'C' AND ProvFic= 'ECR' AND  Echeance.NumEcr = 1205 GROUP by Echeance.ProvApp,Echeance.ProvFic,Echeance.NumEcr

-- id: receivables.document_spread_by_text
-- tables: Echeance
Select Sum(MontantInteret) as MtInteret, Sum(Echeance.MontantDev) as reparti From Echeance Where Typetiers = 'C' AND Echeance.ProvApp = 'V' AND ProvFic= 'FAC' AND  Echeance.NumGest = 'F2026-001' GROUP by Echeance.ProvApp,Echeance.ProvFic,Echeance.NumGest

-- id: receivables.due_date_list_check_boxes
-- tables: Echeance
SELECT Echeance.DateE,Echeance.RefDoc,Echeance.Code,Echeance.Compte,Echeance.DateP,Echeance.Libelle,Echeance.MontantDev,Echeance.MontantRglDev,Echeance.MontantInteret,Echeance.ProvApp,Echeance.ProvFic,Echeance.NumEch,Echeance.TypeTiers FROM Echeance WHERE ((Echeance.TypeTiers = 'C')) AND ((Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) <> 0 and (Echeance.TypeTiers = 'C')  and (((Echeance.ModeP = 'E') or (Echeance.ModeP = 'C') or (Echeance.ModeP = 'T') )and (Echeance.TypeTiers = 'C'))) ORDER BY Echeance.TypeTiers,Echeance.DateE,Echeance.RefDoc

-- id: receivables.matching_candidates
-- tables: Echeance
SELECT Echeance.* From Echeance WHERE Echeance.typetiers =  'C' AND (echeance.montantDev + Echeance.MontantInteret -Echeance.montantRgldev)  <> 0 AND Echeance.Code='DUPONT' AND Echeance.RefDoc ='F001' AND ((Echeance.CodeDevise = 'E') OR (Echeance.CodeDevise='E' or Echeance.CodeDevise='F')) AND NumEch =12 ORDER BY REFDOC,DATEE

-- id: receivables.matching_candidates_by_account
-- tables: Echeance
SELECT Echeance.* From Echeance WHERE Echeance.typetiers =  'F' AND (echeance.montantDev + Echeance.MontantInteret -Echeance.montantRgldev)  <> 0 AND Echeance.Compte='401ERI' AND ((Echeance.CodeDevise = 'USD')) ORDER BY REFDOC,DATEE

-- id: receivables.letter_due_dates
-- tables: Echeance
SELECT * from Echeance WHERE (Echeance.MontantRglDev - Echeance.MontantDev - Echeance.MontantInteret) <> 0 AND (Echeance.Modep = "T" or Echeance.Modep = "R") AND Echeance.TypeTiers = 'F' AND ((Echeance.DateP between #01/01/2026# AND #03/31/2026#) and echeance.datee <= #04/30/2026#) AND ((Echeance.Code = 'ERIC')) AND ((Echeance.Compte Like '401*')) ORDER BY Compte,datee ;

-- id: receivables.payment_links_with_currency
-- tables: Lien, Echeance
SELECT Lien.*,Echeance.CodeDevise FROM LIEN INNER JOIN ECHEANCE ON Lien.NumEch=Echeance.NumEch WHERE Lien.NumRgl =7

-- id: app.user_history
-- tables: HUtil
SELECT HUtil.Utilisateur,Hutil.option,HUtil.Action, Hutil.DateAction, format(Hutil.DateAction,"HH:MM") as Heure FROM HUtil  WHERE (HUtil.Utilisateur = 'ADMIN') ORDER BY  Utilisateur,DateAction

-- id: app.user_history_by_time
-- tables: HUtil
SELECT HUtil.Utilisateur,Hutil.option,HUtil.Action, Hutil.DateAction, format(Hutil.DateAction,"HH:MM") as Heure FROM HUtil  ORDER BY  Format(DateAction,"hh:mm")

-- id: lists.compose_where_distinctrow
-- tables: Echeance
SELECT  DISTINCTROW Echeance.DateE,Echeance.Code,Echeance.MontantDev FROM Echeance WHERE Echeance.TypeTiers = 'C' AND (Echeance.ProvApp = 'V')  AND (Echeance.Code LIKE "DUP*")  ORDER BY Echeance.DateE

-- id: lists.compose_where_before_group
-- tables: Echeance
SELECT Echeance.Code, Sum(Echeance.MontantDev) AS Total FROM Echeance WHERE ((Echeance.TypeTiers = 'C'))  GROUP BY Echeance.Code ORDER BY Echeance.Code

-- id: lists.totals
-- tables: Echeance
SELECT SUM(Echeance.MontantDev),SUM(Echeance.MontantRglDev),SUM(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) FROM Echeance WHERE Echeance.TypeTiers = 'C' AND (Echeance.Code = 'DUPONT')

-- id: lists.query_editor_with_parameters
-- tables: Echeance, Client
PARAMETERS [Date début] DateTime, [Code client] Text;
SELECT [Echeance].[Code], [Echeance].[DateE], [Client].[Nom] FROM [Echeance] LEFT JOIN [Client] ON [Echeance].[Code]=[Client].[Code] WHERE [Echeance].[DateE] >= [Date début] AND [Echeance].[Code] LIKE [Code client] ORDER BY [Echeance].[DateE]

-- id: lists.query_editor_two_joins
-- tables: Echeance, Client, PlanCp
SELECT [Echeance].[Code], [Client].[Nom], [PlanCp].[Nom] FROM ( [Echeance] LEFT JOIN [Client] ON [Echeance].[Code]=[Client].[Code] ) LEFT JOIN [PlanCp] ON [Echeance].[Compte]=[PlanCp].[Compte] WHERE [Client].[Ville] = "Évry" AND ([Echeance].[MontantDev] BETWEEN 100 AND 1000) AND [PlanCp].[Compte] IN ("411DUP", "411MAR") ORDER BY [Client].[Nom]

-- id: lists.query_editor_all_fields
-- tables: Echeance
SELECT [Echeance].[NumEch], [Echeance].[Code], [Echeance].[DateE], [Echeance].[MontantDev] FROM [Echeance]

-- id: lists.criteria_date_between
-- tables: Echeance
SELECT Echeance.* FROM [Echeance] WHERE (Echeance.DateE BETWEEN #01/01/2026# AND #06/30/2026#) AND Echeance.NumRela > 0

-- id: lists.stored_view_parameters
-- tables: Reglement
PARAMETERS [Montant minimum] Currency, [Depuis le] DateTime;
SELECT Reglement.NumRgl, Reglement.MontantDev FROM Reglement WHERE Reglement.MontantDev >= [Montant minimum] AND Reglement.DateR >= [Depuis le]

-- id: report.current_list_first_row
-- tables: Echeance
SELECT TOP 1 Echeance.Code,Echeance.DateE FROM Echeance

-- id: report.current_list_distinct_first_row
-- tables: Echeance
SELECT DISTINCT TOP 1 Echeance.Code FROM Echeance

-- id: report.related_list_keyed
-- tables: Lien
Select * from Lien where NumRgl = 7 order by NumRgl,NumEch

-- id: report.related_list_text_date
-- tables: Echeance
Select * from Echeance where Code = "DUPONT" and DateE = #01/15/26#

-- id: report.related_list_no_current_record
-- tables: Lien
Select * from Lien where 0

-- id: report.related_list_bracketed
-- tables: Pièces jointes
Select * from [Pièces jointes] where [N° pièce] = 12

-- id: report.host_completed_list
-- tables: Echeance, Client
SELECT Echeance.Code, Echeance.MontantDev FROM Echeance LEFT JOIN Client ON Echeance.Code = Client.Code WHERE Echeance.TypeTiers = 'C' AND Client.Ville = 'Paris' ORDER BY Echeance.Code, Echeance.DateE

-- id: reportdesign.option_menu_clear
-- tables: OptionMenu
Delete * from OptionMenu

-- id: editions.statement_union
-- tables: Echeance, Reglement, Lien
SELECT Echeance.Code,Echeance.compte,Echeance.provapp,Echeance.provfic,Echeance.Refdoc,Echeance.Libelle,Echeance.CodeDevise,Echeance.DateE,Echeance.journal as journal,'E' & str$(Echeance.NumEch )as NumEch,Echeance.DateP,IIF(Echeance.TypeTiers ='C', (Echeance.MontantDev+Echeance.MontantInteret), 0) as Debit,IIF(Echeance.TypeTiers ='F', (Echeance.MontantDev+Echeance.MontantInteret), 0) as Credit,IIF(Echeance.montantDev+Echeance.MontantInteret-Echeance.MontantRglDev<>0,0,-1) as Pointe FROM Echeance WHERE Echeance.TypeTiers = 'C' AND (Echeance.DateP between #01/01/2026# AND #12/31/2026#) AND ((Echeance.Code Like 'DUP*')) AND Echeance.Modep = "C" UNION ALL SELECT Reglement.Code,Reglement.compte,Reglement.provapp,Reglement.provfic,Reglement.Refdoc,Reglement.Libelle,Reglement.CodeDevise,Reglement.DateE,Reglement.Journal,'R' & str$(Reglement.NumRgl )as NumEch,Reglement.DateR As DateP,IIF(Reglement.TypeTiers ='C', 0, Reglement.MontantDev + IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)=NULL, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl))) AS Debit,IIF(Reglement.TypeTiers ='F', 0, Reglement.MontantDev + IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)=NULL, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl))) AS Credit,IIF((Reglement.montantDev - Reglement.MontantPointe<>0) and Reglement.FlAcompte=0,0,-1) as Pointe FROM Reglement WHERE Reglement.TypeTiers = 'C' AND (Reglement.DateR between #01/01/2026# AND #12/31/2026#) AND Reglement.Modep = "C" UNION ALL SELECT Reglement.Code,Reglement.compte,Reglement.provapp,Reglement.provfic,Reglement.Refdoc,'Réglé par Acompte, ' & Reglement.Libelle,Reglement.CodeDevise,Reglement.DateE,Reglement.Journal,'A' & str$(Reglement.NumRgl )as NumEch,Reglement.DateR As DateP,IIF(Reglement.TypeTiers ='C', Reglement.MontantDev + IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)=NULL, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)), 0) AS Debit,IIF(Reglement.TypeTiers ='F', Reglement.MontantDev + IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)=NULL, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)), 0) AS Credit,IIF((Reglement.montantDev - Reglement.MontantPointe<>0) and Reglement.FlAcompte=0,0,-1) as Pointe FROM Reglement WHERE Reglement.TypeTiers = 'C' AND (Reglement.DateR between #01/01/2026# AND #12/31/2026#) AND Reglement.FlAcompte <> 0  ORDER BY Code, DateE

-- id: editions.statement_difference_lines
-- tables: Reglement, Lien
SELECT Reglement.Code,Reglement.compte,Reglement.provapp,Reglement.provfic,Reglement.Refdoc, 'Ecriture Ecart de règlement' as Libelle,Reglement.CodeDevise,Reglement.DateE,Reglement.Journal,'C' & str$(Reglement.NumRgl)as NumEch,Reglement.DateR As DateP,IIF(Reglement.TypeTiers ='C', IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)<0, -(select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl),0), IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)<0, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl))) AS Debit,IIF(Reglement.TypeTiers ='F', IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)<0, -(select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl),0), IIF((select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl)<0, 0, (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl))) AS Credit,IIF((Reglement.montantDev - Reglement.MontantPointe<>0) and Reglement.FlAcompte=0,0,-1) as Pointe FROM Reglement WHERE Reglement.TypeTiers = 'C' and reglement.typeecart <> '' and (select sum(Lien.MontantEch - Lien.MontantRgl) from lien where lien.numrgl = reglement.numrgl) <> null 

-- id: editions.previous_balance_due_dates
-- tables: Echeance
Select Echeance.codeDevise, Echeance.provapp, Sum(Echeance.MontantDev+Echeance.montantInteret) as Montant From Echeance  WHERE Echeance.TypeTiers = 'C' AND Echeance.Compte = '411DUP' AND Echeance.Code = 'DUPONT' AND Echeance.DateP <= #12/31/2025# GROUP BY Echeance.CodeDevise,Echeance.provapp ORDER BY Echeance.CodeDevise,Echeance.provapp

-- id: editions.previous_balance_payments
-- tables: Reglement
Select Reglement.FlImpaye, Reglement.NumRgl,Reglement.flAcompte,Reglement.flRembourse, Reglement.DateE, Reglement.codeDevise, Reglement.provapp, Sum(Reglement.MontantDev) as Montant From Reglement  WHERE Reglement.TypeTiers = 'C' AND Reglement.Code = 'DUPONT' AND Reglement.DateR <= #12/31/2025# GROUP BY Reglement.CodeDevise,Reglement.provapp,Reglement.FlAcompte , Reglement.NumRgl, Reglement.FlRembourse, Reglement.FlImpaye, Reglement.DateE ORDER BY Reglement.CodeDevise,Reglement.provapp,Reglement.FlAcompte , Reglement.NumRgl, Reglement.FlRembourse, Reglement.FlImpaye, Reglement.DateE

-- id: editions.open_items_report
-- tables: Echeance, Client
Select * From Echeance LEFT JOIN Client ON Echeance.Code = Client.Code WHERE (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND ((Echeance.Compte Like '411*')) AND Echeance.Modep = "C" AND Client.Ville = 'Paris' Order by TypeTiers,Code,Compte,DateE

-- id: remittance.cheque_candidates
-- tables: Reglement
Select Reglement.* From Reglement Where (Reglement.FlImpaye = 0  AND (Reglement.NumRemise = 0)  AND ((FlAvoir = 0 )  OR (Reglement.TypeTiers='C' AND FlAvoir=0 )) AND Reglement.CodeDevise= 'EUR' AND Reglement.modep = 'C'AND (Reglement.Journal like 'BQ1' or Reglement.Journal like '' ) AND Reglement.DateR  <= #01/31/2026# AND (Reglement.DateE between #01/01/2026# AND #01/31/2026#) AND Reglement.Hsplace = 'S' AND Reglement.TypeTiers = 'C') or (Reglement.CodeDevise= 'EUR' and (reglement.typetiers = 'F') and (reglement.flavoir = true) and (reglement.flrembourse = true) and (reglement.modep = 'C') and (Reglement.FlImpaye = 0) AND (Reglement.NumRemise = 0))

-- id: remittance.bill_candidates
-- tables: Reglement
Select Reglement.* From Reglement Where (Reglement.FlImpaye = 0  AND (Reglement.NumRemise = 0)  AND ((FlAvoir = 0 )  OR (Reglement.TypeTiers='C' AND FlAvoir=0 )) AND Reglement.CodeDevise= 'EUR' AND (Reglement.modep = 'L' or Reglement.modep = 'R') AND Reglement.Journal like 'BQ1' AND Reglement.DateR  <= #01/31/2026# AND Reglement.TypeTiers = 'C')

-- id: remittance.transfer_candidates
-- tables: Reglement
Select Reglement.* From Reglement Where (Reglement.FlImpaye = 0  AND (Reglement.NumRemise = 0)  AND ((FlAvoir = 0 )  OR (Reglement.TypeTiers='F' AND FlAvoir=0 )) AND Reglement.CodeDevise= 'EUR' AND Reglement.modep = 'V' AND Reglement.Journal like 'BQ2' AND Reglement.DateR  <= #01/31/2026# AND Reglement.TypeTiers = 'F')

-- id: dunning.grouped_with_customer
-- tables: Echeance, Client
SELECT DISTINCTROW Echeance.Code, Echeance.Compte, Sum(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) as Somme, Max(Echeance.NumRela) as Relance, Max(Echeance.DateE) as DateE, Echeance.ProvApp as Provenance, Echeance.CodeDevise , iif(isnull(Client.Code),'',Client.Code) as Index, iif(isnull(Client.Civilite),'',Client.Civilite) as Civilite, iif(isnull(Client.Nom),'',Client.Nom) as Nom, iif(isnull(Client.Adresse),'',Client.Adresse) as Adresse, iif(isnull(Client.AdresseSuite),'',Client.AdresseSuite) as AdresseSuite, iif(isnull(Client.CP),'',Client.CP) as CP, iif(isnull(Client.Ville),'',Client.Ville) as Ville, iif(isnull(Client.Pays),'',Client.Pays) as Pays, iif(isnull(Client.Telephone),'',Client.Telephone) as Téléphone FROM Echeance left join Client on echeance.Code = Client.Code WHERE  TypeTiers = 'C' AND Echeance.DateE <= #06/30/2026# AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND ((Echeance.Code = 'DUPONT')) AND Echeance.Modep = "C" GROUP BY Echeance.Code, Echeance.Compte, Echeance.ProvApp, Echeance.codedevise, Client.Code, Client.Civilite, Client.Nom, Client.Adresse, Client.AdresseSuite, Client.CP, Client.Ville, Client.Pays, Client.Telephone HAVING  Max(Echeance.DateE) <= #06/30/2026# AND Sum(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) >= 15 Order by echeance.compte, Echeance.code ;

-- id: dunning.detailed
-- tables: Echeance
SELECT Echeance.RefDoc, Echeance.Code, Echeance.Compte, (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) as Somme, Echeance.NumRela as Relance, Echeance.ProvApp as Provenance, Echeance.Numech, Echeance.DateE, Echeance.CodeDevise   FROM Echeance WHERE  TypeTiers = 'C' AND Echeance.DateE <= #06/30/2026# AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) >= 15 Order by echeance.compte, Echeance.code 

-- id: dunning.create_query
-- tables: Echeance
SELECT DISTINCTROW echeance.Code,echeance.compte,Echeance.Compte, Sum(Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev) as Somme, Max(Echeance.NumRela) as Relance, ProvApp, Echeance.CodeDevise  FROM Echeance WHERE  TypeTiers = 'C' AND Echeance.DateE <= #06/30/2026# AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  GROUP BY Echeance.Code,Echeance.Compte, ProvApp,Codedevise 

-- id: dunning.run_due_dates_by_number
-- tables: Echeance
SELECT *  FROM Echeance WHERE  TypeTiers = 'C' AND Echeance.DateE <= #06/30/2026# AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND (Echeance.Code & Echeance.Compte) = 'DUPONT411DUP' AND Echeance.numech in (1,2,3) ORDER BY Echeance.Compte, Echeance.code, Echeance.DateE;

-- id: dunning.run_due_dates_by_currency
-- tables: Echeance
SELECT *  FROM Echeance WHERE  TypeTiers = 'C' AND Echeance.DateE <= #06/30/2026# AND (Echeance.MontantDev + Echeance.MontantInteret - Echeance.MontantRglDev)<>0  AND Echeance.code & Echeance.compte & Echeance.codedevise in ('DUPONT411DUPEUR','MARTIN411MARUSD') ORDER BY Echeance.Compte, Echeance.code, Echeance.DateE;

-- id: dunning.printed_confirmed
-- tables: Echeance
UPDATE Echeance SET NumRela = Abs(NumRela) WHERE NumRela < 0

-- id: dunning.printed_not_confirmed
-- tables: Echeance
UPDATE Echeance SET NumRela = (Abs(NumRela) - 1) WHERE NumRela < 0

-- id: fax.archive_select
-- tables: Journal
Select * from Journal where DateHeureEnv < #01/15/2026#

-- id: fax.archive_delete
-- tables: Journal
delete * from Journal where DateHeureEnv < #01/15/2026#

-- id: fax.archive_view_clear
-- tables: Archive
delete * from Archive

-- id: fax.purge_cancelled
-- tables: Journal
Delete from Journal where Resultat='Emission annulée'

-- id: transfer.payments_selection
-- tables: Reglement
Select reglement.* From Reglement Where (Reglement.DateR between #01/01/2026# AND #01/31/2026#) AND ((Reglement.Journal = 'BQ1')) AND Reglement.flTransfert = 0 AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  AND (Reglement.Modep ='P') AND iif(Reglement.typeTiers = 'C',Reglement.Numremise<>0,'') Order by TypeTiers,Reglement.dateR,Reglement.dateE,Reglement.Journal,Reglement.Codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.RefDoc

-- id: transfer.payments_selection_both_modes
-- tables: Reglement
Select reglement.* From Reglement Where (Reglement.DateR between #01/01/2026# AND #01/31/2026#) AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  AND (Reglement.Modep ='P' or Reglement.Modep ='V') AND iif(Reglement.Modep ='P',iif(Reglement.typeTiers = 'C',Reglement.Numremise<>0,''),iif(Reglement.typeTiers = 'F',Reglement.Numremise<>0,'')) Order by TypeTiers,Reglement.dateR,Reglement.dateE,Reglement.Journal,Reglement.Codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.RefDoc

-- id: transfer.cheques_not_remitted
-- tables: Reglement
Select reglement.* From Reglement Where (Reglement.DateR between #01/01/2026# AND #01/31/2026#) AND Reglement.flTransfert = 0 AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  AND iif(Reglement.TypeTiers = 'C',(Reglement.FlTransfert=0 and Reglement.NumRemise = 0 and Reglement.Modep ='C'), (Reglement.FlTransfert=0 and Reglement.NumRemise = 0 and Reglement.Modep ='C' and reglement.flavoir = true and reglement.flrembourse = true))  and iif(Reglement.flImpaye=-1,'',flTransfertAnnexe=0)  Order by TypeTiers,Reglement.dateR,Reglement.dateE,Reglement.Journal,Reglement.Codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.RefDoc

-- id: transfer.card_payments
-- tables: Reglement
Select reglement.* From Reglement Where (Reglement.DateE between #01/01/2026# AND #01/31/2026#) AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  AND (Reglement.Modep ='B') Order by Reglement.TypeTiers,Reglement.dateR,Reglement.dateE,Reglement.Journal,Reglement.Codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.RefDoc, flImpaye

-- id: transfer.remitted_payments_with_remittance
-- tables: Reglement, Remise
Select reglement.*,Remise.Date as dateRemise From Reglement,Remise Where ((Reglement.DateE between #01/01/2026# AND #01/31/2026#) OR (Remise.Date between #01/01/2026# AND #01/31/2026#)) AND  Reglement.Numremise = Remise.Numero  AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  Order by Reglement.dateR,Reglement.dateE,Reglement.journal,Reglement.codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.RefDoc

-- id: transfer.payments_or_remittances
-- tables: Reglement, Remise
Select reglement.* From Reglement Where (((Reglement.DateR between #01/01/2026# AND #01/31/2026#) and numremise = 0) or (numremise in (Select numero from Remise where (Remise.Date between #01/01/2026# AND #01/31/2026#)))) AND iif(Reglement.FlAvoir=-1,Reglement.FlREmbourse,'')  Order by TypeTiers,Reglement.dateR,Reglement.dateE,Reglement.Journal,Reglement.Codedevise,Reglement.numremise,Reglement.TypeRemise,Reglement.Compte,Reglement.RefDoc

-- id: transfer.remittances
-- tables: Remise
Select Remise.* from Remise Where (Remise.Date between #01/01/2026# AND #01/31/2026#) AND ((Remise.Banque = 'BQ1')) AND remise.flTransfert = false AND Remise.Modep ='T' AND Remise.Option = 'C' order by Remise.Date,Remise.Numero

-- id: transfer.remittance_by_number
-- tables: Remise
Select * from Remise where Numero= 7

-- id: transfer.remittance_by_number_qualified
-- tables: Remise
Select * from remise Where Remise.numero = 7

-- id: transfer.payments_of_remittance
-- tables: Reglement
Select Reglement.* from Reglement where NumRemise= 7

-- id: transfer.transferred_payments_of_remittance
-- tables: Reglement
Select * from reglement Where NumRemise= 7 AND Reglement.Fltransfert <> 0

-- id: transfer.work_table
-- tables: TMPECR01
Select TMPECR01.* From TMPECR01 Order by journal,date,Piece

-- id: transfer.work_table_by_account
-- tables: TMPECR01
Select TMPECR01.* From TMPECR01 Order by journal,compte,date,Piece

-- id: transfer.links_of_payment
-- tables: Lien
Select lien.numrgl, lien.numech from lien where lien.numrgl = 125 

-- id: transfer.links_with_differences
-- tables: Lien
Select lien.numrgl, lien.numech from lien where lien.montantrgl <> lien.montantech order by lien.numrgl

-- id: admin.list_heights_due_dates
-- tables: SysPositListes
update SysPositListes set Height = 6000 where ((TypeVue = 'LECHC' or TypeVue = 'LECHF') and NomParent = 'frmMenu')

-- id: admin.list_heights_payments
-- tables: SysPositListes
update SysPositListes set Height = 5200 where ((TypeVue = 'LRGLC' or TypeVue = 'LRGLF') and NomParent = 'frmMenu')

-- id: admin.retype_copy_out
-- tables: Client
UPDATE Client SET ChampTempo = Remarque

-- id: admin.retype_drop_index
-- tables: Client
Drop index Remarque on Client

-- id: admin.retype_copy_back
-- tables: Client
UPDATE Client SET Remarque = ChampTempo

-- id: admin.fill_default_text
-- tables: Client
UPDATE Client SET [Remarque] = '' WHERE ISNULL([Remarque])

-- id: admin.fill_default_number
-- tables: Echeance
UPDATE Echeance SET [NumRela] = 0 WHERE ISNULL([NumRela])

-- id: admin.cash_denomination_note
-- tables: PieceBillet
INSERT INTO PieceBillet (Code, Libelle, Valeur) VALUES (25, 'Billet 500', 500);

-- id: admin.cash_denomination_empty
-- tables: PieceBillet
INSERT INTO PieceBillet (Code, Libelle, Valeur) VALUES (32, '', 0);

-- id: admin.cash_denomination_cent
-- tables: PieceBillet
INSERT INTO PieceBillet (Code, Libelle, Valeur) VALUES (44, 'Pièce de 1 Cent', 0.01);

-- id: admin.structure_work_table_clear
-- tables: SysStructureTmp
delete * from SysStructureTmp

-- id: admin.purge_due_dates_both
-- tables: Echeance
select Echeance.* from Echeance where (echeance.montantrgldev <> 0) and (Echeance.DateE between #01/01/2020# AND #12/31/2020#)

-- id: admin.purge_due_dates_settled
-- tables: Echeance
select Echeance.* from Echeance where (echeance.montantdev + echeance.montantinteret = echeance.montantrgldev) 

-- id: admin.purge_due_dates_partly_settled
-- tables: Echeance
select Echeance.* from Echeance where (((echeance.montantdev + echeance.montantinteret) <> echeance.montantrgldev) and (echeance.montantrgldev <> 0)) 

-- id: admin.purge_payments_both
-- tables: Reglement, Lien, Echeance
select Reglement.* from Reglement where ((reglement.numremise <> 0) or (reglement.flpurge = false)) and (reglement.numrgl in(select numrgl from lien where numech in(Select numech from echeance where ((echeance.montantdev + echeance.montantinteret)  = montantrgldev)))) 

-- id: admin.purge_links_of_due_date
-- tables: Lien
Select numrgl from lien where numech = 5

-- id: admin.purge_count_links
-- tables: Lien
Select count(*) as Compte from lien where numrgl = 7

-- id: admin.purge_due_dates_of_payment
-- tables: Lien
Select numech from lien where numrgl = 7

-- id: admin.export_statement
-- tables: Echeance, Client
SELECT Echeance.Code, Echeance.MontantDev, Client.Nom FROM  [Echeance] LEFT JOIN Client ON Echeance.Code = Client.Code WHERE (Echeance.Code = 'DUPONT') AND Client.Ville <> '' ORDER BY Echeance.DateE DESC ;

-- id: admin.totals_trailing_comma
-- tables: Echeance
-- out-of-scope: the totals text as literally concatenated ends its list with "," before FROM, which the original engine rejects as well; the list window must drop the last comma (see lists.totals)
SELECT SUM(Echeance.MontantDev),SUM(Echeance.MontantRglDev), FROM Echeance
